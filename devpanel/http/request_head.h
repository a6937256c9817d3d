#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What the head of one request allows before any of its body is read.
struct HeadVerdict {
    // 0 when the request may go on; else the status it is refused with.
    int status = 0;
    qint64 bodyLength = 0;
};

// The largest body the route of a request takes.
using BodyLimit = std::function<qint64(const QByteArray& method, const QString& path)>;

// Judges a complete request head (request line, header lines, blank line). Framing that
// two parsers could read differently is refused (400): a Content-Length that is not a
// plain number or appears twice, or one beside Transfer-Encoding; bodies of unknown
// length are not taken (411); a declared length over the route's limit is refused (413).
HeadVerdict judgeRequestHead(const QByteArray& head, const BodyLimit& bodyLimit);

// Where the head ends in `data` (just past its blank line), or -1 while it has not ended.
qsizetype requestHeadEnd(const QByteArray& data, qsizetype from = 0);
