#include "core/network/json_member_order.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

// Deeper texts are refused rather than followed: the scan recurses once per level.
constexpr int kMaxDepth = 64;

// A scanner over the text that only finds where values begin and end; the values themselves
// are decoded by Qt's reader.
class Scanner {
public:
    explicit Scanner(QByteArrayView text) : _text(text) {}

    // The names of the object reached by `path`, or none when the text is not valid that far.
    std::optional<QStringList> namesAt(const QStringList& path)
    {
        skipSpace();
        return objectNames(path, 0, 0);
    }

private:
    std::optional<QStringList> objectNames(const QStringList& path, qsizetype level, int depth)
    {
        if (depth > kMaxDepth || !take('{'))
            return std::nullopt;
        QStringList names;
        std::optional<QStringList> found;
        skipSpace();
        if (take('}'))
            return level == path.size() ? std::optional(names) : std::nullopt;
        do {
            skipSpace();
            const std::optional<QString> name = string();
            skipSpace();
            if (!name || !take(':'))
                return std::nullopt;
            skipSpace();
            if (level == path.size()) {
                if (!names.contains(*name))
                    names.append(*name);
                if (!skipValue(depth + 1))
                    return std::nullopt;
            } else if (*name == path[level] && peek() == '{') {
                // A later member of the same name wins, as it does for Qt's reader.
                found = objectNames(path, level + 1, depth + 1);
                if (!found)
                    return std::nullopt;
            } else {
                if (*name == path[level])
                    found.reset();
                if (!skipValue(depth + 1))
                    return std::nullopt;
            }
            skipSpace();
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
        return level == path.size() ? std::optional(names) : found;
    }

    bool skipValue(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        const char c = peek();
        if (c == '"')
            return string().has_value();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++_at;
            skipSpace();
            if (take(close))
                return true;
            do {
                skipSpace();
                if (c == '{') {
                    if (!string())
                        return false;
                    skipSpace();
                    if (!take(':'))
                        return false;
                    skipSpace();
                }
                if (!skipValue(depth + 1))
                    return false;
                skipSpace();
            } while (take(','));
            return take(close);
        }
        // A number or a literal: Qt's reader has already judged the whole text, so only its
        // extent matters here.
        const qsizetype start = _at;
        while (_at < _text.size() && !isSpace(_text[_at]) && _text[_at] != ',' && _text[_at] != '}'
               && _text[_at] != ']')
            ++_at;
        return _at > start;
    }

    // A string token decoded by Qt's reader, escapes and all.
    std::optional<QString> string()
    {
        if (peek() != '"')
            return std::nullopt;
        const qsizetype start = _at++;
        while (_at < _text.size() && _text[_at] != '"') {
            if (_text[_at] == '\\')
                ++_at;
            ++_at;
        }
        if (_at >= _text.size())
            return std::nullopt;
        ++_at;
        QByteArray wrapped = "[";
        wrapped.append(_text.sliced(start, _at - start));
        wrapped.append(']');
        const QJsonDocument document = QJsonDocument::fromJson(wrapped);
        if (!document.isArray() || !document.array().at(0).isString())
            return std::nullopt;
        return document.array().at(0).toString();
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (_at < _text.size() && isSpace(_text[_at]))
            ++_at;
    }
    char peek() const { return _at < _text.size() ? _text[_at] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++_at;
        return true;
    }

    QByteArrayView _text;
    qsizetype _at = 0;
};

} // namespace

QStringList jsonMemberOrder(QByteArrayView json, const QStringList& path)
{
    return Scanner(json).namesAt(path).value_or(QStringList());
}
