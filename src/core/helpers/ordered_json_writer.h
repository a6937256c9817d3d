#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

    QByteArrayView bytes() const { return QByteArrayView(_out.constData(), _size); }
    QByteArray take();

private:
    // Room for `n` more bytes at _out + _size; the buffer grows geometrically.
    char* _room(qsizetype n);
    void _raw(const char* text, qsizetype n);
    void _separate();
    void _string(QStringView text);

    // Written through a cursor rather than QByteArray::append: a catalogue of thousands of
    // records makes hundreds of thousands of small writes.
    QByteArray _out;
    qsizetype _size = 0;
    // Non-ASCII runs; each call stands alone, a lone surrogate becomes U+FFFD.
    QStringEncoder _utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool _needComma = false;
};
