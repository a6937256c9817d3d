#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A WireGuard key (private, public or preshared): exactly 32 bytes. Written base64 in
// wg-quick texts and hex on the userspace device's control socket.
class WgKey {
public:
    static std::optional<WgKey> fromBase64(const QString& text);
    static std::optional<WgKey> fromHex(const QByteArray& text);

    QByteArray toHex() const { return _bytes.toHex(); }
    QByteArray toBase64() const { return _bytes.toBase64(); }
    const QByteArray& bytes() const { return _bytes; }

    bool operator==(const WgKey& other) const = default;

private:
    explicit WgKey(QByteArray bytes) : _bytes(std::move(bytes)) {}
    QByteArray _bytes;
};
