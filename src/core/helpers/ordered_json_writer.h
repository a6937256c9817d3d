#pragma once

#include <QByteArray>

#include <QString>
#include <QStringEncoder>

#include <optional>

// Writes compact JSON with the keys in the order they are written. QJsonObject sorts its
// keys, but the stored server records keep the order of their documented form.
class OrderedJsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QLatin1StringView name);

    void value(const QString& text);
    void value(const std::optional<QString>& text); // null when none
    void value(qint64 number);
    void value(double number);
    void value(bool flag);
    void null();

    const QByteArray& bytes() const { return _out; }
    QByteArray take() { return std::move(_out); }

private:
    void _separate();
    void _string(QStringView text);

    QByteArray _out;
    // Non-ASCII runs; each call stands alone, a lone surrogate becomes U+FFFD.
    QStringEncoder _utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool _needComma = false;
};
