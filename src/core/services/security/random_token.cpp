/*
 * Fills a buffer from the system's random source and encodes it as text fit for a URL.
 */
#include "core/services/security/random_token.h"

#include <QByteArray>
#include <QRandomGenerator>

QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* source = QRandomGenerator::system();
    // The upper bound is exclusive, so each byte takes a value from 0 to 255.
    for (char& b : raw)
        b = static_cast<char>(source->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
