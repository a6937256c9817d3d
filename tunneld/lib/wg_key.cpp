#include "wg_key.h"

namespace {
constexpr int keySize = 32;
}

std::optional<WgKey> WgKey::fromBase64(const QString& text)
{
    // 32 bytes are always 44 characters with one '=' of padding; anything else (missing
    // padding, whitespace, URL-safe letters) is refused rather than guessed at.
    if (text.size() != 44 || !text.endsWith(QLatin1Char('=')) || text.at(42) == QLatin1Char('='))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keySize)
        return std::nullopt;
    return WgKey(decoded.decoded);
}

std::optional<WgKey> WgKey::fromHex(const QByteArray& text)
{
    if (text.size() != keySize * 2)
        return std::nullopt;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    return WgKey(QByteArray::fromHex(text));
}
