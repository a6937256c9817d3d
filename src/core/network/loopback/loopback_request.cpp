/*
 * Parses a request head in steps that each can refuse it. parse() is given all the bytes received
 * so far and keeps no state between calls: it looks for the empty line that ends the head, checks
 * the size, then validates the request line and each header line. Header contents are checked but
 * not stored; only the method, the target and the decoded query pairs reach the caller.
 */
#include "core/network/loopback/loopback_request.h"

#include <algorithm>

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isVisible(char c)
{
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
    // 0x7f), so a target must be plain ASCII.
    return c > 0x20 && c < 0x7f;
}

QString formDecode(QByteArrayView part)
{
    QByteArray bytes = part.toByteArray();
    // Plus signs are replaced before the percent decoding, so an encoded plus survives: "a+b%2Bc"
    // becomes "a b+c".
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Splits the head into lines; accepts CRLF and bare LF line ends.
QList<QByteArrayView> lines(QByteArrayView head)
{
    QList<QByteArrayView> result;
    qsizetype start = 0;
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        result.append(line);
        start = end + 1;
    }
    return result;
}

bool parseRequestLine(QByteArrayView line, LoopbackRequest& request)
{
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    // Refuses an empty method, a line with a single space and an empty target. In "GET /a?b=1
    // HTTP/1.1" the spaces are at 3 and 10, so the target is the six characters between them.
    // Extra spaces end up inside the target and fail the isVisible check.
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return false;
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (method.size() > 16 || !std::all_of(method.begin(), method.end(), isTokenChar))
        return false;
    if (!target.startsWith('/') || !std::all_of(target.begin(), target.end(), isVisible))
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    request.method = method.toByteArray();
    request.target = target.toByteArray();
    const qsizetype mark = target.indexOf('?');
    if (mark >= 0) {
        QByteArrayView query = target.sliced(mark + 1);
        const qsizetype fragment = query.indexOf('#');
        if (fragment >= 0)
            query = query.first(fragment);
        request.query = LoopbackRequestParser::parseQuery(query);
    }
    return true;
}

bool isValidHeaderLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArrayView name = line.first(colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar))
        return false;
    const QByteArrayView value = line.sliced(colon + 1);
    return std::all_of(value.begin(), value.end(), [](char c) {
        // The unsigned cast lets bytes from 0x80 up pass on every platform; control characters
        // other than tab are refused.
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

} // namespace

std::optional<QString> LoopbackRequest::queryValue(QStringView name) const
{
    for (const auto& [key, value] : query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

namespace LoopbackRequestParser {

QList<QPair<QString, QString>> parseQuery(QByteArrayView query)
{
    QList<QPair<QString, QString>> items;
    qsizetype start = 0;
    // An empty query or a trailing `&` gives one last empty part, which is skipped; a zero-length
    // slice at the very end is valid.
    while (start <= query.size()) {
        qsizetype end = query.indexOf('&', start);
        if (end < 0)
            end = query.size();
        const QByteArrayView part = query.sliced(start, end - start);
        if (!part.isEmpty()) {
            // Only the first `=` separates, so "a=b=c" gives "a" and "b=c". A name without `=`
            // gets a null string but still counts as present in queryValue().
            const qsizetype eq = part.indexOf('=');
            if (eq < 0)
                items.append({formDecode(part), QString()});
            else
                items.append({formDecode(part.first(eq)), formDecode(part.sliced(eq + 1))});
        }
        start = end + 1;
    }
    return items;
}

Parsed parse(QByteArrayView data)
{
    // The head ends at the first empty line.
    qsizetype headEnd = -1;
    // headEnd becomes the index of the newline that closes the empty line: for "A\r\n\r\n" the
    // newline at 2 is followed by "\r\n", which gives 4 and a head of 5 bytes.
    for (qsizetype i = data.indexOf('\n'); i >= 0; i = data.indexOf('\n', i + 1)) {
        if (i + 1 < data.size() && data[i + 1] == '\n') {
            headEnd = i + 1;
            break;
        }
        if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') {
            headEnd = i + 2;
            break;
        }
    }
    if (headEnd < 0)
        return {data.size() > maxHeadSize ? Status::TooLarge : Status::Incomplete, {}};
    // The limit applies to the head alone, so body bytes that arrived along with it do not count.
    // A head of exactly 8192 bytes is accepted.
    if (headEnd + 1 > maxHeadSize)
        return {Status::TooLarge, {}};

    const QList<QByteArrayView> headLines = lines(data.first(headEnd + 1));
    Parsed parsed;
    if (headLines.isEmpty() || !parseRequestLine(headLines.first(), parsed.request))
        return {Status::Malformed, {}};
    // The closing empty line is part of the list and is skipped here; an empty first line has
    // already failed as a request line.
    for (qsizetype i = 1; i < headLines.size(); ++i) {
        if (!headLines[i].isEmpty() && !isValidHeaderLine(headLines[i]))
            return {Status::Malformed, {}};
    }
    parsed.status = Status::Complete;
    return parsed;
}

} // namespace LoopbackRequestParser
