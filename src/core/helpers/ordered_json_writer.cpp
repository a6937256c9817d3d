#include "core/helpers/ordered_json_writer.h"

#include <QLocale>

#include <cmath>

void OrderedJsonWriter::_separate()
{
    if (_needComma)
        _out.append(',');
    _needComma = true;
}

void OrderedJsonWriter::beginObject()
{
    _separate();
    _out.append('{');
    _needComma = false;
}

void OrderedJsonWriter::endObject()
{
    _out.append('}');
    _needComma = true;
}

void OrderedJsonWriter::beginArray()
{
    _separate();
    _out.append('[');
    _needComma = false;
}

void OrderedJsonWriter::endArray()
{
    _out.append(']');
    _needComma = true;
}

void OrderedJsonWriter::key(QLatin1StringView name)
{
    _separate();
    _out.append('"').append(name.data(), name.size()).append("\":");
    _needComma = false;
}

void OrderedJsonWriter::_string(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    _out.reserve(_out.size() + utf8.size() + 2);
    _out.append('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': _out.append("\\\""); break;
        case '\\': _out.append("\\\\"); break;
        case '\n': _out.append("\\n"); break;
        case '\r': _out.append("\\r"); break;
        case '\t': _out.append("\\t"); break;
        case '\b': _out.append("\\b"); break;
        case '\f': _out.append("\\f"); break;
        default:
            if (u < 0x20) {
                _out.append("\\u00").append(hex[u >> 4]).append(hex[u & 0xf]);
            } else {
                _out.append(c);
            }
        }
    }
    _out.append('"');
}

void OrderedJsonWriter::value(const QString& text)
{
    _separate();
    _string(text);
}

void OrderedJsonWriter::value(const std::optional<QString>& text)
{
    if (text)
        value(*text);
    else
        null();
}

void OrderedJsonWriter::value(qint64 number)
{
    _separate();
    _out.append(QByteArray::number(number));
}

void OrderedJsonWriter::value(double number)
{
    _separate();
    if (!std::isfinite(number)) {
        _out.append("null"); // JSON has no infinities
        return;
    }
    _out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

void OrderedJsonWriter::value(bool flag)
{
    _separate();
    _out.append(flag ? "true" : "false");
}

void OrderedJsonWriter::null()
{
    _separate();
    _out.append("null");
}
