#pragma once

#include "control_request.h"
#include "peer_credentials.h"

#include <QCoroTask>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

class QLocalSocket;
class TunnelController;

// The controller's Unix socket: newline-delimited JSON requests from any number of local
// clients, each checked with SO_PEERCRED when it connects.
class ControlServer : public QObject {
    Q_OBJECT
public:
    ControlServer(TunnelController& controller, AccessPolicy policy, QObject* parent = nullptr);
    ~ControlServer() override;

    // Creates the socket (mode 0660, group of the policy). Error text, empty on success.
    QString listen(const QString& path);
    void close();
    // Clients connected now; one that left counts no more once its departure was read.
    qsizetype clientCount() const { return _clients.size(); }

private:
    struct Client {
        QPointer<QLocalSocket> socket;
        bool allowed = false;
        bool subscribed = false;
        bool discarding = false; // skipping the rest of an oversized line
        QByteArray buffer;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void handleLine(QLocalSocket* socket, const QByteArray& line);
    QCoro::Task<> handleStop(QPointer<QLocalSocket> socket, QJsonValue id);
    void onStageChanged(const QString& stage, const QString& error);
    static void send(QLocalSocket* socket, const QByteArray& data);

    TunnelController& _controller;
    AccessPolicy _policy;
    QLocalServer _server;
    QString _path;
    QHash<QLocalSocket*, Client> _clients;
};
