/*
 * Builds a JSON text in one growing buffer, in the order of the calls. `_out` is kept larger than
 * its content and `_size` marks the end of what is written. `_needComma` carries the separator
 * state from one call to the next: keys, values and opening brackets go through `_separate`,
 * closing brackets do not. Nesting is not tracked, so the caller must pair each begin with its end
 * and follow each key with one value.
 */
#include "core/helpers/ordered_json_writer.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

// The pointer holds only until the next call, which may move the buffer. An empty buffer asked for
// 1 byte grows to 256, and to 768 once that is full.
char* OrderedJsonWriter::_room(qsizetype n)
{
    if (_size + n > _out.size())
        _out.resize(std::max<qsizetype>(_size + n, 2 * _out.size() + 256));
    return _out.data() + _size;
}

void OrderedJsonWriter::_raw(const char* text, qsizetype n)
{
    std::memcpy(_room(n), text, size_t(n));
    _size += n;
}

QByteArray OrderedJsonWriter::take()
{
    // The spare room past `_size` must go before the buffer is handed over, or its unset bytes
    // would follow the JSON.
    _out.truncate(_size);
    _size = 0;
    return std::move(_out);
}

void OrderedJsonWriter::_separate()
{
    if (_needComma)
        _raw(",", 1);
    _needComma = true;
}

void OrderedJsonWriter::beginObject()
{
    _separate();
    _raw("{", 1);
    // The first member takes no comma.
    _needComma = false;
}

void OrderedJsonWriter::endObject()
{
    _raw("}", 1);
    // The closed object is itself an element, so whatever follows it on the outer level needs a
    // comma.
    _needComma = true;
}

void OrderedJsonWriter::beginArray()
{
    _separate();
    _raw("[", 1);
    _needComma = false;
}

void OrderedJsonWriter::endArray()
{
    _raw("]", 1);
    _needComma = true;
}

// `name` is copied without escaping, so it must be plain ASCII with no quote, backslash or control
// character. The 3 extra bytes are two quotes and the colon.
void OrderedJsonWriter::key(QLatin1StringView name)
{
    _separate();
    char* out = _room(name.size() + 3);
    *out++ = '"';
    std::memcpy(out, name.data(), size_t(name.size()));
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    _size = out - _out.constData();
    _needComma = false;
}

void OrderedJsonWriter::_string(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    // Written straight from UTF-16 into room for the worst case (every unit escaped as
    // \u00XX): no temporary UTF-8 copy per string.
    char* out = _room(6 * text.size() + 2);
    *out++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *out++ = char(c);
            ++p;
            continue;
        }
        if (c >= 0x80) {
            // Both halves of a surrogate pair are above 0x80, so a pair stays in one run and is
            // encoded whole. A unit takes at most 3 bytes here, within the 6 reserved.
            const char16_t* runEnd = p + 1;
            while (runEnd < end && *runEnd >= 0x80)
                ++runEnd;
            out = _utf8.appendToBuffer(out, QStringView(p, runEnd));
            p = runEnd;
            continue;
        }
        ++p;
        switch (c) {
        case '"':
            *out++ = '\\';
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            *out++ = '\\';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        case '\t':
            *out++ = '\\';
            *out++ = 't';
            break;
        case '\b':
            *out++ = '\\';
            *out++ = 'b';
            break;
        case '\f':
            *out++ = '\\';
            *out++ = 'f';
            break;
        default:
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 0xf];
        }
    }
    *out++ = '"';
    _size = out - _out.constData();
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
    const QByteArray text = QByteArray::number(number);
    _raw(text.constData(), text.size());
}

void OrderedJsonWriter::value(double number)
{
    _separate();
    if (!std::isfinite(number)) {
        _raw("null", 4); // JSON has no infinities
        return;
    }
    const QByteArray text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    _raw(text.constData(), text.size());
}

void OrderedJsonWriter::value(bool flag)
{
    _separate();
    if (flag)
        _raw("true", 4);
    else
        _raw("false", 5);
}

void OrderedJsonWriter::null()
{
    _separate();
    _raw("null", 4);
}
