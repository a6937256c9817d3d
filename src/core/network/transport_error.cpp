/*
 * Gives each transport error kind a fixed text equal to its enumerator's name.
 */
#include "core/network/transport_error.h"

QString TransportError::kindName(Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points at a
    // kind added without a name.
    switch (kind) {
    case Kind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case Kind::sendTimeout: return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::badCertificate: return QStringLiteral("badCertificate");
    case Kind::badResponse: return QStringLiteral("badResponse");
    case Kind::cancel: return QStringLiteral("cancel");
    case Kind::answerTooLarge: return QStringLiteral("answerTooLarge");
    case Kind::connectionError: return QStringLiteral("connectionError");
    case Kind::unknown: break;
    }
    return QStringLiteral("unknown");
}
