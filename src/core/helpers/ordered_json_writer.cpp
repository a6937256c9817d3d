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

void OrderedJsonWriter::_string(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    // Written straight from UTF-16 into room for the worst case (every unit escaped as
    // \u00XX), then cut to what was written: no temporary UTF-8 copy per string, and the
    // buffer keeps growing geometrically.
    const qsizetype start = _out.size();
    _out.resize(start + 6 * text.size() + 2);
    char* out = _out.data() + start;
    *out++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t c = *p;
        if (c >= 0x80) {
            const char16_t* runEnd = p + 1;
            while (runEnd < end && *runEnd >= 0x80)
                ++runEnd;
            out = _utf8.appendToBuffer(out, QStringView(p, runEnd));
            p = runEnd;
            continue;
        }
        ++p;
        switch (c) {
        case '"': *out++ = '\\'; *out++ = '"'; break;
        case '\\': *out++ = '\\'; *out++ = '\\'; break;
        case '\n': *out++ = '\\'; *out++ = 'n'; break;
        case '\r': *out++ = '\\'; *out++ = 'r'; break;
        case '\t': *out++ = '\\'; *out++ = 't'; break;
        case '\b': *out++ = '\\'; *out++ = 'b'; break;
        case '\f': *out++ = '\\'; *out++ = 'f'; break;
        default:
            if (c < 0x20) {
                *out++ = '\\'; *out++ = 'u'; *out++ = '0'; *out++ = '0';
                *out++ = hex[c >> 4];
                *out++ = hex[c & 0xf];
            } else {
                *out++ = char(c);
            }
        }
    }
    *out++ = '"';
    _out.truncate(out - _out.constData());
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
