#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Texts encrypted at rest: libsodium secretbox (XSalsa20-Poly1305) with a fresh random
// nonce for every sealing. The sealed form is the nonce followed by the ciphertext.
namespace SealedText {

constexpr int keyBytes = 32;

QByteArray newKey();
QByteArray seal(const QString& text, const QByteArray& key);
// None when the key is wrong or the sealed bytes were changed.
std::optional<QString> open(const QByteArray& sealed, const QByteArray& key);

} // namespace SealedText
