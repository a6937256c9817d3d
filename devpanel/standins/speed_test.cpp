/*
 * Serves downloads of zero bytes and swallows uploads over plain HTTP/1.1 at an adjustable speed,
 * and keeps a bounded history of the transfers. Each socket within the connection limit gets a
 * Connection, which reads one request head, chooses the action in serve(), moves the body in
 * pump() and closes. A transfer is opened with begin() and closed with end(), linked by an id.
 * With a rate set, a timer refills a byte budget that limits pump(); without one, socket signals
 * alone drive it. A sweep timer closes connections without progress, and admin routes read and set
 * the rates.
 */
#include "standins/speed_test.h"

#include "api/admin_guard.h"
#include "http/accept_recovery.h"
#include "http/json_body.h"
#include "http/route_server.h"
#include "panel_log.h"
#include "tessaro/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {
constexpr int tickMs = 10;
// What a connection holds unsent or unread at a time: small, so that the bytes counted
// are the bytes the line carried.
constexpr qint64 window = 64 * 1024;
// Largest request head accepted, its closing blank line included; a longer one is answered with
// 431.
constexpr qsizetype headLimit = 16 * 1024;
constexpr qint64 maxRateMbps = 100000;

// The default text belongs to 431, the one status used here that has no case. A new status needs
// its own case, or it goes out with that text.
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Request Header Fields Too Large";
    }
}

// An empty type leaves out the Content-Type line, as for 204 and other answers without a body.
// Connection: close matches the one request served per connection.
QByteArray head(int status, const QByteArray& type, qint64 length)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!type.isEmpty())
        text += "Content-Type: " + type + "\r\n";
    return text + "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " + QByteArray::number(length)
        + "\r\n\r\n";
}
} // namespace

// One caller's connection: reads the request head, then serves the one request at the
// line's pace and closes.
class SpeedTest::Connection : public QObject {
public:
    // The socket is the parent, so deleting the socket deletes this object too, and the raw
    // _socket pointer stays valid for the object's whole life.
    Connection(SpeedTest& owner, QTcpSocket* socket)
        : QObject(socket), _owner(owner), _socket(socket), _lastProgressMs(owner.nowMs())
    {
        _owner._connections.insert(this);
        // With a full buffer Qt stops reading and TCP slows the sender down. Without the limit an
        // upload would pile up in memory at full speed, whatever the rate.
        _socket->setReadBufferSize(window);
        connect(_socket, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        // The common end of a connection, whether finished, dropped by the peer or closed as idle.
        // A transfer id still set here means the transfer did not complete, hence "aborted";
        // completed ones have cleared it before. The socket is emitting this signal, so it may
        // only be deleted later.
        connect(_socket, &QTcpSocket::disconnected, this, [this] {
            _owner._connections.erase(this);
            if (_transfer)
                _owner.end(_transfer, QStringLiteral("aborted"));
            _transfer = 0;
            _timer.stop();
            _socket->deleteLater();
        });
        _timer.setInterval(tickMs);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // What the line carried since the last tick, however late the tick came.
            const double ms = double(_sinceTick.nsecsElapsed()) / 1e6;
            _sinceTick.restart();
            // The cap stops a stalled transfer from saving up a large burst. At 8 Mbps, 1000 bytes
            // per ms, a tick adds 10,000 bytes and the cap is the 65,536 of the window. At 100
            // Mbps, 12,500 bytes per ms, a tick's worth of 125,000 is the larger and becomes the
            // cap.
            _budget = std::min(_budget + _bytesPerMs * ms, std::max(_bytesPerMs * tickMs, double(window)));
            pump();
        });
        _watch.start();
    }

    // Covers a socket deleted without a disconnected signal; after that signal the entry is
    // already gone and erasing does nothing.
    ~Connection() override { _owner._connections.erase(this); }

    QTcpSocket* socket() const { return _socket; }

    // Silent since before `cutoffMs`: no head yet (bytes of an unfinished head do not
    // count), or a transfer that moved nothing.
    bool idleSince(qint64 cutoffMs) const { return _lastProgressMs < cutoffMs; }

    void closeIdle()
    {
        qCInfo(lcPanel).noquote() << "HTTP: speed-test idle connection from" << _socket->peerAddress().toString()
                                  << "closed";
        // Drops the connection without flushing. The disconnected handler then does the
        // bookkeeping and ends a running transfer as aborted.
        _socket->abort();
    }

private:
    // Moves forward only: Head, then Upload or Download, then Closing. A request answered without
    // a transfer goes from Head straight to Closing.
    enum class Phase { Head, Upload, Download, Closing };

    void onReadable()
    {
        // A paced upload is left to the timer, which adds budget before it reads. An unlimited one
        // has no timer, so arriving data has to start the pump.
        if (_phase == Phase::Head)
            readHead();
        else if (_phase == Phase::Upload && _bytesPerMs == 0)
            pump();
    }

    void readHead()
    {
        // Reads no more than the limit leaves, so _head cannot outgrow it. Body bytes beyond that
        // stay in the socket for pump().
        _head += _socket->read(headLimit - _head.size());
        const qsizetype end = _head.indexOf("\r\n\r\n");
        if (end < 0) {
            // The limit was reached without a blank line, so the end of the head can no longer
            // arrive.
            if (_head.size() >= headLimit)
                answer(431, {}, {});
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // removes. value() gives an empty array for a missing part, so a short request line ends
        // as an unknown path instead of reading out of range.
        const QList<QByteArray> lines = _head.left(end).split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        _method = request.value(0);
        const QUrl target(QString::fromLatin1(request.value(1)));
        _path = target.path();
        // Stays -1 without a Content-Length line, which serve() answers with 411 for an upload.
        qint64 length = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // Body bytes that came with the head count as read.
        const QByteArray early = _head.mid(end + 4);
        serve(QUrlQuery(target), length, early.size());
    }

    void serve(const QUrlQuery& query, qint64 length, qint64 early)
    {
        const bool get = _method == "GET" || _method == "HEAD";
        if (_path == QLatin1String("/generate_204"))
            return get ? answer(204, {}, {}) : answer(405, {}, {});
        if (_path == QLatin1String("/__down")) {
            if (_method != "GET")
                return answer(405, {}, {});
            const QString text = query.queryItemValue(QStringLiteral("bytes"));
            // A missing or empty "bytes" means 0, a valid download with an empty body. Text that
            // is not a number clears ok and leads to the 400.
            bool ok = text.isEmpty();
            const qint64 bytes = text.isEmpty() ? 0 : text.toLongLong(&ok);
            if (!ok || bytes < 0 || bytes > _owner._maxBytes)
                return answerJson(
                    400,
                    QJsonObject{
                        {"error", QStringLiteral("bytes must be a number from 0 to %1").arg(_owner._maxBytes)}});
            // The head is written outside the budget; only body bytes are paced. Even a download
            // of 0 bytes waits for the head to leave the socket before pump() finishes it.
            _socket->write(head(200, "application/octet-stream", bytes));
            startTransfer(Phase::Download, QStringLiteral("download"), bytes, _owner._downloadMbps);
            _remaining = bytes;
            return pump();
        }
        if (_path == QLatin1String("/__up")) {
            if (_method != "POST")
                return answer(405, {}, {});
            if (length < 0)
                return answer(411, {}, {});
            if (length > _owner._maxBytes)
                return answer(413, {}, {});
            startTransfer(Phase::Upload, QStringLiteral("upload"), length, _owner._uploadMbps);
            // Bytes beyond the declared length are not counted. With a length of 1000 and 1200
            // early bytes, 1000 are received and none remain, so pump() answers at once.
            _received = std::min(early, length);
            _remaining = length - _received;
            return pump();
        }
        answer(404, {}, {});
    }

    void startTransfer(Phase phase, const QString& kind, qint64 bytes, double mbps)
    {
        _phase = phase;
        _status = 200;
        _transfer = _owner.begin(kind, bytes);
        // Megabits per second to bytes per millisecond: 100 Mbps is 100,000,000 / 8 / 1000 =
        // 12,500. The rate is fixed here, so a change by the admin route applies to transfers
        // started later. The budget starts at 0, so a paced transfer moves its first bytes at the
        // first tick.
        _bytesPerMs = mbps * 1e6 / 8 / 1000;
        if (_bytesPerMs > 0) {
            _sinceTick.start();
            _timer.start();
        }
    }

    // Moves what the line allows now: body bytes out for a download, in for an upload.
    void pump()
    {
        const bool paced = _bytesPerMs > 0;
        if (_phase == Phase::Download) {
            static const QByteArray zeros(window, '\0');
            while (_remaining > 0 && _socket->bytesToWrite() < window) {
                // The conversion drops the fraction of a byte, but the fraction stays in _budget
                // and counts at the next tick. With less than one whole byte allowed, the loop
                // leaves and waits for that tick.
                const qint64 chunk = std::min({_remaining, window, paced ? qint64(_budget) : window});
                if (chunk <= 0)
                    return;
                _socket->write(zeros.constData(), chunk);
                _lastProgressMs = _owner.nowMs();
                _remaining -= chunk;
                _budget -= double(chunk);
            }
            // All bytes being handed to the socket is not enough; its buffer must be empty too, or
            // the recorded time would end early. The bytesWritten signal calls pump() again until
            // that holds.
            if (_remaining == 0 && _socket->bytesToWrite() == 0)
                finish();
        } else if (_phase == Phase::Upload) {
            while (_remaining > 0 && _socket->bytesAvailable() > 0) {
                const qint64 chunk =
                    std::min({_remaining, _socket->bytesAvailable(), paced ? qint64(_budget) : window});
                if (chunk <= 0)
                    return;
                // The content is thrown away, so one buffer can serve all connections.
                static QByteArray scratch(window, '\0');
                const qint64 got = _socket->read(scratch.data(), chunk);
                if (got <= 0)
                    return;
                _lastProgressMs = _owner.nowMs();
                _received += got;
                _remaining -= got;
                _budget -= double(got);
            }
            if (_remaining == 0) {
                // The transfer ends before the answer is written, and the id is cleared so that
                // the later disconnect does not report it again as aborted.
                _phase = Phase::Closing;
                _owner.end(_transfer, QStringLiteral("done"));
                _transfer = 0;
                answerJson(200, QJsonObject{{"received", double(_received)}});
            }
        }
    }

    // Ends a completed download. Its head and body are already out, so nothing more is written;
    // uploads close through answer() instead.
    void finish()
    {
        _phase = Phase::Closing;
        _timer.stop();
        _owner.end(_transfer, QStringLiteral("done"));
        _transfer = 0;
        log();
        _socket->disconnectFromHost();
    }

    void answerJson(int status, const QJsonObject& body)
    {
        answer(status, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    void answer(int status, const QByteArray& type, const QByteArray& body)
    {
        _phase = Phase::Closing;
        _status = status;
        _timer.stop();
        _socket->write(head(status, type, body.size()));
        // A HEAD request gets the length of the body but not the body.
        if (_method != "HEAD")
            _socket->write(body);
        log();
        // Closes only after the pending bytes are written, so the answer is not cut off.
        _socket->disconnectFromHost();
    }

    // Path only: the same line the other listeners write.
    void log() const
    {
        qCInfo(lcPanel).noquote() << QStringLiteral("HTTP: speed-test %1 %2 -> %3 (%4 ms) from %5")
                                         .arg(QString::fromLatin1(_method), _path)
                                         .arg(_status)
                                         .arg(_watch.nsecsElapsed() / 1e6, 0, 'f', 2)
                                         .arg(_socket->peerAddress().toString());
    }

    SpeedTest& _owner;
    QTcpSocket* _socket;
    Phase _phase = Phase::Head;
    QByteArray _head;
    QByteArray _method;
    QString _path;
    int _status = 0;
    quint64 _transfer = 0; // 0: none
    // Taken from the owner's clock, the same one the idle sweep compares with; the elapsed timers
    // below measure pacing and request time.
    qint64 _lastProgressMs;
    qint64 _remaining = 0;
    qint64 _received = 0;
    double _bytesPerMs = 0; // 0: unlimited
    // Bytes the line allows but that have not moved yet; fractions are kept. It also drops below
    // zero on an unlimited line, where nothing reads it.
    double _budget = 0;
    QTimer _timer;
    QElapsedTimer _sinceTick;
    QElapsedTimer _watch;
};

// At least one history entry is kept, because begin() reads the last entry after trimming and
// would otherwise find the list empty.
SpeedTest::SpeedTest(Clock& clock, ConnectionLimits limits, qint64 maxBytes, int historyLimit)
    : _clock(clock), _limits(limits), _maxBytes(maxBytes), _historyLimit(std::max(historyLimit, 1))
{
    _elapsed.start();
    resumeAfterAcceptErrors(*this);
    // A quarter of the timeout, held between 10 and 1000 ms: a timeout of 2000 ms is checked every
    // 500 ms, one of 60,000 ms every second. A silent connection can thus outlast its timeout by
    // about one interval.
    _idleSweep.setInterval(std::clamp(_limits.idleTimeoutMs / 4, 10, 1000));
    connect(&_idleSweep, &QTimer::timeout, this, &SpeedTest::closeIdleConnections);
    _idleSweep.start();
}

SpeedTest::~SpeedTest()
{
    // Connections end while the history they report to still exists.
    const auto open = _connections;
    // Works on a copy, because abort() emits disconnected and that handler erases from
    // _connections.
    for (Connection* connection : open)
        connection->socket()->abort();
    // Also covers refused sockets, which have no Connection. It must happen here and not in the
    // base destructor, since ~Connection still uses _connections.
    qDeleteAll(findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly));
}

qint64 SpeedTest::nowMs() const
{
    return _clock.now().toMSecsSinceEpoch();
}

void SpeedTest::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // A refused caller gets a bare 503 and never enters _connections. The deletion is connected
    // before the disconnect is requested, so the signal cannot be missed.
    if (connections() >= _limits.maxConnections) {
        qCInfo(lcPanel).noquote() << "HTTP: speed-test connection from" << socket->peerAddress().toString()
                                  << "refused: at the limit of" << _limits.maxConnections << "connections";
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(head(503, {}, 0));
        socket->disconnectFromHost();
        return;
    }
    // No pointer is kept here: the object registers itself in _connections and is deleted with its
    // socket.
    new Connection(*this, socket);
}

void SpeedTest::closeIdleConnections()
{
    const qint64 cutoff = nowMs() - _limits.idleTimeoutMs;
    // Collected first and closed afterwards, since closing removes entries from the set being
    // walked.
    std::vector<Connection*> idle;
    std::copy_if(_connections.begin(), _connections.end(), std::back_inserter(idle),
                 [cutoff](const Connection* connection) { return connection->idleSince(cutoff); });
    for (Connection* connection : idle)
        connection->closeIdle();
}

void SpeedTest::installAdmin(RouteServer& server)
{
    server.route("GET", "/dev/speed-test", adminGuarded([this](const Call&) {
                     return Reply::json(QJsonObject{{"downloadMbps", _downloadMbps},
                                                    {"uploadMbps", _uploadMbps},
                                                    {"inFlight", inFlight()},
                                                    {"transfers", transfers()}});
                 }));
    server.route("POST", "/dev/speed-test", adminGuarded([this](const Call& call) {
                     JsonBody body = JsonBody::parse(call.request.body(), {"downloadMbps", "uploadMbps"});
                     const auto down = body.integer("downloadMbps", false);
                     const auto up = body.integer("uploadMbps", false);
                     // Both rates are checked before either is stored, so a request with one bad
                     // value changes nothing. A field left out keeps its current rate.
                     for (const auto& [field, value] : {std::pair{"downloadMbps", down}, std::pair{"uploadMbps", up}}) {
                         if (value && (*value < 0 || *value > maxRateMbps))
                             body.fail(QString::fromLatin1(field),
                                       QStringLiteral("A rate in Mbps from 0 (unlimited) to %1.").arg(maxRateMbps));
                     }
                     if (!body.ok())
                         return body.failure();
                     if (down)
                         _downloadMbps = double(*down);
                     if (up)
                         _uploadMbps = double(*up);
                     qCInfo(lcPanel).noquote()
                         << "Admin: speed test line" << _downloadMbps << "Mbps down," << _uploadMbps << "up";
                     return Reply::json(QJsonObject{{"downloadMbps", _downloadMbps}, {"uploadMbps", _uploadMbps}});
                 }));
}

quint64 SpeedTest::begin(const QString& kind, qint64 bytes)
{
    // Ids are handed out in sequence and entries leave only at the front, so the ids in the list
    // have no gaps; end() relies on this to compute an index. An id must not be 0, which a
    // Connection reads as no transfer.
    _transfers.push_back(Transfer{_nextTransfer++, kind, bytes, _elapsed.elapsed()});
    if (qsizetype(_transfers.size()) > _historyLimit)
        _transfers.pop_front();
    ++_running;
    return _transfers.back().id;
}

void SpeedTest::end(quint64 transfer, const QString& state)
{
    // With ids 8 to 10 in the list, transfer 9 is at index 9 - 8 = 1, while transfer 5 is older
    // than the front and has no entry left to update.
    const quint64 oldest = _transfers.empty() ? _nextTransfer : _transfers.front().id;
    if (transfer < oldest) {
        // Left the history while it ran: only the count of running transfers knows it.
        --_running;
        return;
    }
    Transfer& t = _transfers[std::size_t(transfer - oldest)];
    // A second end for the same entry is ignored, so the running count drops once and the first
    // result stands.
    if (t.state != QLatin1String("running"))
        return;
    --_running;
    t.state = state;
    t.endedMs = _elapsed.elapsed();
    qCInfo(lcPanel).noquote() << QStringLiteral("Speed test: %1 of %2 bytes %3 after %4 ms")
                                     .arg(t.kind)
                                     .arg(t.bytes)
                                     .arg(state)
                                     .arg(t.endedMs - t.startedMs);
}

QJsonArray SpeedTest::transfers() const
{
    QJsonArray list;
    for (const Transfer& t : _transfers) {
        // A negative end time marks a transfer still running, whose duration is counted up to now:
        // started at 2000 and asked at 5000, it shows 3000 ms.
        const qint64 ms = (t.endedMs < 0 ? _elapsed.elapsed() : t.endedMs) - t.startedMs;
        list.append(QJsonObject{{"kind", t.kind},
                                {"bytes", double(t.bytes)},
                                {"state", t.state},
                                {"startedMs", double(t.startedMs)},
                                {"ms", double(ms)}});
    }
    return list;
}
