#include "core/services/vpn/controller_exchange.h"

ControllerExchange::ControllerExchange(QString socketPath, QString op, qint64 id, QByteArray request,
                                       std::chrono::milliseconds timeout, std::unique_ptr<QLocalSocket> open,
                                       QObject* parent)
    : QObject(parent), _socketPath(std::move(socketPath)), _op(std::move(op)), _id(id), _request(std::move(request)),
      _socket(open ? std::move(open) : std::make_unique<QLocalSocket>())
{
    _timer.setSingleShot(true);
    _timer.setInterval(timeout);
    QObject::connect(&_timer, &QTimer::timeout, this,
                     [this] { _fail(TunnelControllerError::Reason::NoAnswer, QStringLiteral("timed out")); });
    QObject::connect(_socket.get(), &QLocalSocket::connected, this, &ControllerExchange::_send);
    QObject::connect(_socket.get(), &QLocalSocket::readyRead, this, &ControllerExchange::_onReadyRead);
    QObject::connect(_socket.get(), &QLocalSocket::errorOccurred, this, &ControllerExchange::_onError);
    QObject::connect(_socket.get(), &QLocalSocket::disconnected, this, [this] {
        _onReadyRead();
        if (!_done)
            _fail(TunnelControllerError::Reason::NoAnswer, QStringLiteral("connection closed"));
    });
}

// An exchange dropped before its end (its caller went away) must not hear its socket
// close after the timer is gone.
ControllerExchange::~ControllerExchange()
{
    if (_socket)
        _socket->disconnect(this);
}

void ControllerExchange::start()
{
    _timer.start();
    if (_socket->state() == QLocalSocket::ConnectedState)
        _send();
    else
        _socket->connectToServer(_socketPath);
}

void ControllerExchange::_send()
{
    _connected = true;
    _socket->write(_request);
    // Out at once: left to the socket, the line would wait a turn of the event loop for
    // the socket to report itself writable, one more wake-up on every status tick.
    _socket->flush();
}

std::unique_ptr<QLocalSocket> ControllerExchange::takeOpenConnection()
{
    if (!_answer || !_socket || _socket->state() != QLocalSocket::ConnectedState || !_buffer.isEmpty()
        || _socket->bytesAvailable() > 0)
        return nullptr;
    return std::move(_socket);
}

void ControllerExchange::_onReadyRead()
{
    if (_done)
        return;
    _buffer += _socket->readAll();
    qsizetype newline;
    while (!_done && (newline = _buffer.indexOf('\n')) >= 0) {
        const QByteArray raw = _buffer.left(newline);
        _buffer.remove(0, newline + 1);
        const ControllerLine line = ControllerLine::parse(raw);
        switch (line.kind) {
        case ControllerLine::Kind::StageEvent: break; // not ours: only a subscription carries events
        case ControllerLine::Kind::Reply:
            // An answer without an id is the controller refusing the request as a whole.
            if (line.id && *line.id != _id)
                break;
            _answer = line;
            _finish();
            break;
        case ControllerLine::Kind::Invalid: _fail(TunnelControllerError::Reason::Malformed, QString()); break;
        }
    }
    if (!_done && _buffer.size() > ControllerLine::maxLength)
        _fail(TunnelControllerError::Reason::Malformed, QStringLiteral("line too long"));
}

void ControllerExchange::_onError(QLocalSocket::LocalSocketError error)
{
    if (_done)
        return;
    if (_connected) {
        _onReadyRead();
        if (!_done)
            _fail(TunnelControllerError::Reason::NoAnswer, QStringLiteral("connection closed"));
        return;
    }
    _fail(TunnelControllerError::Reason::Unreachable, _socket->errorString());
}

void ControllerExchange::_fail(TunnelControllerError::Reason reason, const QString& detail)
{
    if (_done)
        return;
    _failure.emplace(reason, _op, detail);
    _finish();
}

void ControllerExchange::_finish()
{
    _done = true;
    _timer.stop();
    _socket->disconnect(this);
    // A connection that failed may hold half a line or a late answer: never used again.
    if (_failure)
        _socket->abort();
    Q_EMIT finished();
}
