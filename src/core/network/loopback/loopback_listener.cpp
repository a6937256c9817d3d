/*
 * Carries each connection from accept to removal on the event loop. _accept() registers the socket
 * in _connections with a deadline, _read() gathers bytes until the parser reaches a verdict, and a
 * complete request goes into _pending. nextRequest() takes it from there and makes its socket
 * _current, which respond() hands to _finish() for the answer. Every removal goes through _drop(),
 * and an entry in _connections is what marks a socket as still in use. listen() has to succeed
 * before anything arrives, and close() is final.
 */
#include "core/network/loopback/loopback_listener.h"

#include "core/async/guarded.h"
#include "core/utils/logging.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 431: return "Request Header Fields Too Large";
    default: return "Status";
    }
}

QByteArray responseBytes(int status, const QByteArray& contentType, const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The callback address carries one-time codes: keep it out of caches and referrers.
    out += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

} // namespace

LoopbackListener::LoopbackListener(std::chrono::milliseconds readTimeout, QObject* parent)
    : QObject(parent), _readTimeout(readTimeout), _server(new QTcpServer(this))
{
    _server->setMaxPendingConnections(maxConnections);
    connect(_server, &QTcpServer::newConnection, this, &LoopbackListener::_accept);
}

LoopbackListener::~LoopbackListener()
{
    close();
}

bool LoopbackListener::listen()
{
    if (_closed)
        return false;
    // Port 0 lets the system choose a free port, so port() is meaningful only after this call
    // succeeds.
    if (!_server->listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcAuth).noquote() << "Loopback: cannot listen:" << _server->errorString();
        return false;
    }
    return true;
}

bool LoopbackListener::isListening() const
{
    return _server->isListening();
}

quint16 LoopbackListener::port() const
{
    return _server->serverPort();
}

QCoro::Task<std::optional<LoopbackRequest>> LoopbackListener::nextRequest(std::chrono::milliseconds idle)
{
    if (_current) {
        // The previous request was left unanswered: it gets no page.
        _drop(_current);
        _current.clear();
    }
    // The deadline is fixed once, so wake-ups do not extend the wait: with an idle of 5 s and a
    // wake after 2 s, the next wait lasts at most 3 s.
    const auto deadline = std::chrono::steady_clock::now() + idle;
    while (true) {
        if (_closed)
            co_return std::nullopt;
        while (!_pending.isEmpty()) {
            auto [socket, request] = _pending.dequeue();
            _current = socket;
            co_return request;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            co_return std::nullopt;
        // The signal carries no request; the loop goes round to check _closed, the queue and the
        // remaining time again.
        const auto woke = co_await guarded(this, qCoro(this, &LoopbackListener::queueChanged, left));
        if (!woke.has_value())
            co_return std::nullopt;
    }
}

void LoopbackListener::respond(int status, const QByteArray& contentType, const QByteArray& body)
{
    if (!_current)
        return;
    // _current is cleared before the answer goes out, so a second respond() for the same request
    // does nothing.
    QTcpSocket* socket = _current;
    _current.clear();
    _finish(socket, status, contentType, body);
}

void LoopbackListener::close()
{
    if (_closed)
        return;
    // Set before the sockets are dropped and never reset: from here _accept() refuses connections,
    // listen() fails and nextRequest() returns nullopt.
    _closed = true;
    _server->close();
    // A copy of the keys, because _drop() removes entries from _connections while the loop runs.
    const auto sockets = _connections.keys();
    for (QTcpSocket* socket : sockets) {
        // An answer already written still reaches the browser; the rest is cut off.
        socket->flush();
        _drop(socket);
    }
    _pending.clear();
    _current.clear();
    // Wakes a nextRequest() that is still waiting, which then sees _closed and ends without
    // sitting out its idle time.
    emit queueChanged();
}

void LoopbackListener::_accept()
{
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // The server owns its pending sockets; from here the listener does, until _drop() deletes
        // them.
        socket->setParent(this);
        if (_closed || _connections.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection connection;
        // The timer is a child of the socket and is deleted with it, so it needs no cleanup of its
        // own.
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        connect(connection.deadline, &QTimer::timeout, this, [this, socket] { _drop(socket); });
        connection.deadline->start(_readTimeout);
        _connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto found = _connections.constFind(socket);
            // A request already received still counts; only its answer goes nowhere.
            if (found != _connections.constEnd() && !found->complete)
                _drop(socket);
        });
        // Bytes may have arrived before readyRead was connected, and no further signal is certain
        // to announce them.
        if (socket->bytesAvailable() > 0)
            _read(socket);
    }
}

void LoopbackListener::_read(QTcpSocket* socket)
{
    auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    Connection& connection = *found;
    if (connection.complete) {
        socket->readAll(); // anything after the head (a body, pipelined requests) is ignored
        return;
    }
    // Reads at most one byte past the limit, which is enough for the parser to report TooLarge. An
    // Incomplete verdict means that at most 8192 bytes are held, so the next read can still ask
    // for at least one.
    connection.buffer += socket->read(LoopbackRequestParser::maxHeadSize + 1 - connection.buffer.size());
    const auto parsed = LoopbackRequestParser::parse(connection.buffer);
    switch (parsed.status) {
    case LoopbackRequestParser::Status::Incomplete: return;
    case LoopbackRequestParser::Status::Malformed:
        qCInfo(lcAuth) << "Loopback: malformed request refused";
        _finish(socket, 400, {}, {});
        return;
    case LoopbackRequestParser::Status::TooLarge:
        qCInfo(lcAuth) << "Loopback: oversized request refused";
        _finish(socket, 431, {}, {});
        return;
    case LoopbackRequestParser::Status::Complete:
        // From here _read() discards further input and the disconnect handler keeps the entry.
        // With the deadline stopped, the wait for respond() has no time limit of its own.
        connection.complete = true;
        connection.buffer.clear();
        connection.deadline->stop();
        socket->readAll();
        _pending.enqueue({QPointer<QTcpSocket>(socket), parsed.request});
        emit queueChanged();
        return;
    }
}

void LoopbackListener::_finish(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body)
{
    auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    found->complete = true;
    found->buffer.clear();
    // A reader that never takes the answer is dropped after the same grace as a slow writer.
    found->deadline->start(_readTimeout);
    // The handler from _accept() ignores complete connections, so it is replaced by one that
    // removes the entry once the socket has closed.
    disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { _drop(socket); });
    // The peer may have left while its request was queued. Its disconnected signal has then
    // already fired, so the new handler would not run.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        _drop(socket);
        return;
    }
    socket->write(responseBytes(status, contentType, body));
    // Closes only after the written bytes have been sent; the disconnected signal then leads to
    // _drop().
    socket->disconnectFromHost();
}

void LoopbackListener::_drop(QTcpSocket* socket)
{
    // The timer, the disconnect handler, nextRequest() and close() can all get here for one
    // socket; only the first call finds the entry, and later ones return.
    if (!_connections.remove(socket))
        return;
    // Queued requests of this socket go too, so nextRequest() does not hand out one whose
    // connection was dropped.
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it->first == socket)
            it = _pending.erase(it);
        else
            ++it;
    }
    // The handlers are detached first because abort() can emit disconnected and re-enter this
    // code. Deletion is deferred since the caller may be running inside a signal of this socket or
    // its timer.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
