#include "http/request_gate.h"

#include "http/gated_tcp_server.h"
#include "panel_log.h"

#include <QSslSocket>
#include <sys/socket.h>

RequestGate::RequestGate(QTcpSocket* socket, GatedTcpServer& server) : QObject(socket), _socket(socket), _server(server)
{
    // Connected before the HTTP server's own reader, so every read is judged first.
    connect(socket, &QTcpSocket::readyRead, this, &RequestGate::onReadyRead);
    auto* secure = qobject_cast<QSslSocket*>(socket);
    const auto shutWhenSent = [this, secure] {
        if (_socket->bytesToWrite() == 0 && (!secure || secure->encryptedBytesToWrite() == 0))
            ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, this, [this, secure, shutWhenSent] {
        if (_phase != Phase::Refused)
            _idle.start();
        else if (!secure)
            shutWhenSent();
    });
    // Over TLS a write is announced before its encrypted bytes leave; only these tell
    // when the answer has reached the system.
    if (secure) {
        connect(secure, &QSslSocket::encryptedBytesWritten, this, [this, shutWhenSent] {
            if (_phase == Phase::Refused)
                shutWhenSent();
        });
    }
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        _phase = Phase::Refused;
        _idle.stop();
        if (!_handedOver)
            _socket->deleteLater();
    });
    _idle.setSingleShot(true);
    _idle.setInterval(_server._limits.idleTimeoutMs);
    connect(&_idle, &QTimer::timeout, this, [this] {
        qCInfo(lcPanel).noquote() << "HTTP: idle connection from" << _socket->peerAddress().toString() << "closed";
        _socket->abort();
    });
    _idle.start();
}

void RequestGate::followServer()
{
    // After the server has drained the buffer, whatever is left is still unread by both.
    connect(_socket, &QTcpSocket::readyRead, this, [this] { _peeked = _socket->bytesAvailable(); });
}

void RequestGate::onReadyRead()
{
    if (_phase == Phase::Refused) {
        _socket->readAll();
        return;
    }
    const qint64 available = _socket->bytesAvailable();
    const QByteArray fresh = _socket->peek(available).mid(_peeked);
    _peeked = available;
    consume(fresh);
    if (_phase == Phase::Refused)
        return;
    if (_approved && !_handedOver) {
        _handedOver = true;
        // Later, outside this read: the server connects its reader, then reads what is buffered.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_socket->state() != QAbstractSocket::ConnectedState || _phase == Phase::Refused)
                    return;
                _server.handOver(_socket);
                followServer();
                emit _socket->readyRead();
            },
            Qt::QueuedConnection);
    }
}

void RequestGate::consume(QByteArray fresh)
{
    while (!fresh.isEmpty() && _phase != Phase::Refused) {
        if (_phase == Phase::Body) {
            const qint64 taken = std::min<qint64>(_bodyLeft, fresh.size());
            _bodyLeft -= taken;
            fresh.remove(0, taken);
            _idle.start();
            if (_bodyLeft == 0)
                _phase = Phase::Head;
            continue;
        }
        const qsizetype searchFrom = std::max<qsizetype>(_head.size() - 3, 0);
        _head.append(fresh);
        fresh.clear();
        const qsizetype end = requestHeadEnd(_head, searchFrom);
        if (end < 0) {
            if (_head.size() > _server._limits.headBytes)
                refuse(431);
            return;
        }
        if (end > _server._limits.headBytes) {
            refuse(431);
            return;
        }
        fresh = _head.mid(end);
        const HeadVerdict verdict = judgeRequestHead(_head.left(end), _server._bodyLimit);
        _head.clear();
        if (verdict.status != 0) {
            refuse(verdict.status);
            return;
        }
        _approved = true;
        _idle.start();
        _bodyLeft = verdict.bodyLength;
        _phase = _bodyLeft > 0 ? Phase::Body : Phase::Head;
    }
}

void RequestGate::refuse(int status)
{
    _phase = Phase::Refused;
    // Nothing of this connection reaches the HTTP server any more.
    _socket->readAll();
    // The answer goes out and the sending side is shut, but what the client still sends is
    // read and dropped until it closes (or the idle limit passes): closing with unread data
    // would reset the connection and lose the answer on the way.
    _socket->write(_server._refusal(status).toHttp(true, true));
    qCInfo(lcPanel).noquote() << "HTTP: request from" << _socket->peerAddress().toString()
                              << "refused before its body ->" << status;
}
