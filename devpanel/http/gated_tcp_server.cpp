#include "http/gated_tcp_server.h"

#include "http/request_gate.h"
#include "panel_log.h"

#include <QTcpSocket>

GatedTcpServer::GatedTcpServer(ConnectionLimits limits, BodyLimit bodyLimit, std::function<Reply(int)> refusal, QObject* parent)
    : QTcpServer(parent)
    , _limits(limits)
    , _bodyLimit(std::move(bodyLimit))
    , _refusal(std::move(refusal))
{
}

void GatedTcpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (_open >= _limits.maxConnections) {
        qCInfo(lcPanel).noquote() << "HTTP: connection from" << socket->peerAddress().toString() << "refused: at the limit of"
                                  << _limits.maxConnections << "connections";
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(_refusal(503).toHttp(true, true));
        socket->disconnectFromHost();
        return;
    }
    ++_open;
    connect(socket, &QObject::destroyed, this, [this] { --_open; });
    new RequestGate(socket, *this);
}

void GatedTcpServer::handOver(QTcpSocket* socket)
{
    addPendingConnection(socket);
    emit newConnection();
}
