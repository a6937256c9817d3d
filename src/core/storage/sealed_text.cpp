/*
 * Encrypts single texts with libsodium secretbox and opens them again. seal() packs nonce,
 * authentication tag and ciphertext into one buffer, and open() finds them at the same offsets, so
 * the two must change together. No state is kept here: the caller holds the key, which newKey()
 * can make.
 */
#include "core/storage/sealed_text.h"

#include <sodium.h>

static_assert(SealedText::keyBytes == crypto_secretbox_KEYBYTES);

namespace {
void ensureSodium()
{
    // sodium_init is idempotent and thread-safe; a failure leaves the random source unusable.
    if (sodium_init() < 0)
        qFatal("Store: libsodium could not be initialised");
}
} // namespace

namespace SealedText {

QByteArray newKey()
{
    ensureSodium();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

QByteArray seal(const QString& text, const QByteArray& key)
{
    Q_ASSERT(key.size() == crypto_secretbox_KEYBYTES);
    ensureSodium();
    const QByteArray plain = text.toUtf8();
    // The text "abc" takes 24 + 16 + 3 = 43 bytes; an empty text still takes 40, the least that
    // open() accepts.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return sealed;
}

std::optional<QString> open(const QByteArray& sealed, const QByteArray& key)
{
    // Must come before the size arithmetic below, which would drop below zero on shorter input. A
    // key of the wrong length gives none here, whereas seal() asserts on it.
    if (key.size() != crypto_secretbox_KEYBYTES
        || sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    ensureSodium();
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const auto cipherSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   cipherSize, nonce, reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace SealedText
