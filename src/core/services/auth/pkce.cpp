/*
 * Hashes the verifier's Latin-1 bytes and writes the 32-byte digest as 43 characters of text.
 */
#include "core/services/auth/pkce.h"

#include <QCryptographicHash>

QString pkceChallenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
