#include "http/gated_tcp_server.h"

#include "http/request_gate.h"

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
    new RequestGate(socket, *this);
}

void GatedTcpServer::handOver(QTcpSocket* socket)
{
    addPendingConnection(socket);
    emit newConnection();
}
