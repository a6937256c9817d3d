/*
 * Renders a failure as one line of log text, which the debug stream operator reuses.
 */
#include "core/error/failure.h"

#include <QDebug>

QString Failure::describe() const
{
    // Indexed by Kind, so the order must match the enum.
    static const char* const names[] = {"Failure", "ApiFailure", "NetworkFailure", "UnknownFailure",
                                        "LocalDatabaseFailure"};
    QString text = QString::fromLatin1(names[static_cast<int>(_kind)]);
    // Status 404 with code "missing" gives "ApiFailure(404 missing): " before the message.
    if (_kind == Kind::Api)
        text += QStringLiteral("(%1%2)").arg(_statusCode).arg(_code.isEmpty() ? QString() : u' ' + _code);
    return text + QStringLiteral(": ") + _message;
}

QDebug operator<<(QDebug debug, const Failure& failure)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << failure.describe();
    return debug;
}
