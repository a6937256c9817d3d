/*
 * Makes and checks WireGuard keys with libsodium, passing them around as Base64 text. Both ways to
 * a public key go through publicFromSecret(), and the raw secret bytes are wiped after use.
 */
#include "tunnel/wg_keys.h"

#include <QByteArray>
#include <sodium.h>
#include <stdexcept>

namespace {
QString publicFromSecret(const unsigned char* secret)
{
    unsigned char pub[crypto_scalarmult_curve25519_BYTES];
    if (crypto_scalarmult_curve25519_base(pub, secret) != 0)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pub), sizeof pub).toBase64());
}
} // namespace

WgKeyPair WgKeyPair::generate()
{
    // sodium_init() returns 1 when already initialised, so repeated calls pass.
    if (sodium_init() < 0)
        throw std::runtime_error("Crypto: libsodium could not start");
    unsigned char secret[crypto_scalarmult_curve25519_SCALARBYTES];
    randombytes_buf(secret, sizeof secret);
    // Clamped the way WireGuard stores private keys.
    secret[0] &= 248;
    // Clears the top bit and sets the next: 0 becomes 64, 255 becomes 127.
    secret[31] = (secret[31] & 127) | 64;
    WgKeyPair pair;
    pair.privateKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(secret), sizeof secret).toBase64());
    pair.publicKey = publicFromSecret(secret);
    sodium_memzero(secret, sizeof secret);
    return pair;
}

QString WgKeyPair::publicKeyOf(const QString& privateKey)
{
    // Guarantees the 32 bytes that publicFromSecret() reads.
    if (!isWgKey(privateKey))
        return {};
    QByteArray secret = QByteArray::fromBase64(privateKey.toLatin1());
    const QString result = publicFromSecret(reinterpret_cast<const unsigned char*>(secret.constData()));
    sodium_memzero(secret.data(), size_t(secret.size()));
    return result;
}

// 32 bytes encode to 44 characters ending in one '='. An ending of "==" would decode to 31 bytes
// and fails the size check.
bool isWgKey(const QString& text)
{
    if (text.size() != 44 || !text.endsWith(u'='))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 32;
}
