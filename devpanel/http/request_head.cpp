/*
 * Finds where a request head ends and decides from its text whether the request may go on.
 * RequestGate calls requestHeadEnd as bytes arrive, then passes the complete head to
 * judgeRequestHead. The verdict holds status 0 and the body length to count past, or the status to
 * refuse with.
 */
#include "http/request_head.h"

#include <QList>
#include <QUrl>

namespace {
bool isDigits(QByteArrayView text)
{
    // With at most 15 digits, the later toLongLong cannot overflow.
    if (text.isEmpty() || text.size() > 15)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QString targetPath(const QByteArray& target)
{
    // The query is cut off before decoding, so an encoded %3F stays part of the path.
    const qsizetype query = target.indexOf('?');
    const QByteArray pathPart = query < 0 ? target : target.left(query);
    if (pathPart.startsWith('/'))
        return QUrl::fromPercentEncoding(pathPart);
    return QUrl(QString::fromLatin1(pathPart)).path();
}
} // namespace

// Returns the head's length including its blank line, or -1. For "GET / HTTP/1.1" and two CRLFs
// that is 18. The checks look back before `from`, so only the final LF has to lie at or after it.
qsizetype requestHeadEnd(const QByteArray& data, qsizetype from)
{
    // Bare LF line ends are accepted too, as the request parser accepts them.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < data.size(); ++i) {
        if (data[i] != '\n')
            continue;
        if (i >= 1 && data[i - 1] == '\n')
            return i + 1;
        if (i >= 2 && data[i - 1] == '\r' && data[i - 2] == '\n')
            return i + 1;
    }
    return -1;
}

HeadVerdict judgeRequestHead(const QByteArray& head, const BodyLimit& bodyLimit)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return {400};
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty()
        || !requestLine[2].startsWith("HTTP/"))
        return {400};

    int lengthCount = 0;
    bool transferEncoding = false;
    qint64 length = 0;
    for (const QByteArray& line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        // Folded lines and spaces before the colon are read differently by different
        // parsers, so neither is accepted.
        if (line.startsWith(' ') || line.startsWith('\t'))
            return {400};
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return {400};
        const QByteArray name = line.left(colon).toLower();
        if (name.contains(' ') || name.contains('\t'))
            return {400};
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            if (++lengthCount > 1 || !isDigits(value))
                return {400};
            length = value.toLongLong();
        } else if (name == "transfer-encoding") {
            transferEncoding = true;
        }
    }
    // Both framings together are ambiguous, hence 400; Transfer-Encoding alone gets 411, since the
    // gate counts bodies by their announced length.
    if (transferEncoding)
        return {lengthCount > 0 ? 400 : 411};
    // A length equal to the limit passes; without Content-Length it is 0.
    if (length > bodyLimit(requestLine[0], targetPath(requestLine[1])))
        return {413, length};
    return {0, length};
}
