#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class GatedTcpServer;
class QTcpSocket;

// Follows the requests on one connection byte by byte: each head is judged when it is
// complete, each body is counted past, and silence longer than the idle limit closes the
// connection. It reads ahead of the HTTP server by peeking, so the server still receives
// every byte of the requests it is allowed to see.
class RequestGate final : public QObject {
public:
    RequestGate(QTcpSocket* socket, GatedTcpServer& server);

    // Called once the HTTP server reads the connection too.
    void followServer();

private:
    enum class Phase { Head, Body, Refused };
    QTcpSocket* _socket;
    GatedTcpServer& _server;
    QTimer _idle;
    Phase _phase = Phase::Head;
    QByteArray _head;
    qint64 _bodyLeft = 0;
    qint64 _peeked = 0;
    bool _handedOver = false;
    bool _approved = false;

    void onReadyRead();
    void consume(QByteArray fresh);
    void refuse(int status);
};
