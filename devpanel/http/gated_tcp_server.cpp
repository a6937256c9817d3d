/*
 * Accepts connections, caps how many are open and puts a RequestGate in front of those it admits.
 * incomingConnection wraps the descriptor in a plain or TLS socket, turns it away when the limit
 * is reached, and otherwise leaves it to the gate. Once the gate has approved a request head it
 * calls handOver, which offers the socket as a pending connection.
 */
#include "http/gated_tcp_server.h"

#include "http/accept_recovery.h"
#include "http/request_gate.h"
#include "panel_log.h"

#include <QSslSocket>

GatedTcpServer::GatedTcpServer(ConnectionLimits limits, BodyLimit bodyLimit, std::function<Reply(int)> refusal,
                               std::optional<QSslConfiguration> tls, QObject* parent)
    : QTcpServer(parent), _limits(limits), _bodyLimit(std::move(bodyLimit)), _refusal(std::move(refusal)),
      _tls(std::move(tls))
{
    resumeAfterAcceptErrors(*this);
}

void GatedTcpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = _tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (_open >= _limits.maxConnections) {
        qCInfo(lcPanel).noquote() << "HTTP: connection from" << socket->peerAddress().toString()
                                  << "refused: at the limit of" << _limits.maxConnections << "connections";
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Before a handshake a TLS caller could not read the answer: it is only closed.
        if (!_tls)
            socket->write(_refusal(503).toHttp(true, true));
        socket->disconnectFromHost();
        return;
    }
    ++_open;
    // The slot is freed on destruction, not on disconnect, so a closed socket awaiting deletion
    // still counts.
    connect(socket, &QObject::destroyed, this, [this] { --_open; });
    if (_tls) {
        auto* secure = static_cast<QSslSocket*>(socket);
        connect(secure, &QSslSocket::errorOccurred, this, [secure](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::SslHandshakeFailedError)
                qCInfo(lcPanel).noquote() << "HTTP: TLS handshake with" << secure->peerAddress().toString()
                                          << "failed -" << secure->errorString();
        });
        secure->setSslConfiguration(*_tls);
        secure->startServerEncryption();
    }
    // The gate is a child of the socket and is deleted with it, so no pointer is kept.
    new RequestGate(socket, *this);
}

void GatedTcpServer::handOver(QTcpSocket* socket)
{
    // Queued before the signal, so that a slot asking for the next pending connection finds it.
    addPendingConnection(socket);
    emit newConnection();
}
