#pragma once

#include "core/network/loopback/loopback_request.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// A short-lived HTTP listener on 127.0.0.1 that receives a browser's redirect back to the
// client. Requests are handed out one at a time, in the order in which they were
// completely received; each is answered once and its connection closed. Malformed or
// oversized heads are answered 400/431 and dropped, connections that do not deliver a
// head within `readTimeout` are dropped, so neither can hold up the flow waiting here.
// Pages are always fixed texts: nothing of a request is ever echoed back.
class LoopbackListener : public QObject {
    Q_OBJECT
public:
    explicit LoopbackListener(std::chrono::milliseconds readTimeout = std::chrono::seconds(10),
                              QObject* parent = nullptr);
    ~LoopbackListener() override;

    // Binds 127.0.0.1 on a port the system picks. False when that failed.
    bool listen();
    bool isListening() const;
    quint16 port() const;

    // The next request; nullopt when none arrived within `idle` or the listener was closed.
    // The returned request becomes the current one, answered with respond().
    QCoro::Task<std::optional<LoopbackRequest>> nextRequest(std::chrono::milliseconds idle);

    // Answers the current request and closes its connection.
    void respond(int status, const QByteArray& contentType = {}, const QByteArray& body = {});

    // Stops listening and drops every connection at once, answered or not.
    void close();

    // Connections held at once; further ones are refused until some end.
    static constexpr int maxConnections = 32;

signals:
    void queueChanged();

private:
    struct Connection {
        QByteArray buffer;
        QTimer* deadline = nullptr;
        bool complete = false;
    };

    void _accept();
    void _read(QTcpSocket* socket);
    void _finish(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body);
    void _drop(QTcpSocket* socket);

    std::chrono::milliseconds _readTimeout;
    QTcpServer* _server;
    QHash<QTcpSocket*, Connection> _connections;
    QQueue<QPair<QPointer<QTcpSocket>, LoopbackRequest>> _pending;
    QPointer<QTcpSocket> _current;
    bool _closed = false;
};
