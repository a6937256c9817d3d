#pragma once

#include "control_request.h"
#include "peer_credentials.h"

#include <QCoroTask>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <sys/types.h>

class QLocalSocket;
class TunnelController;

// The controller's Unix socket: newline-delimited JSON requests from any number of local
// clients, each checked with SO_PEERCRED when it connects.
class ControlServer : public QObject {
    Q_OBJECT
public:
    // What one local user can take from the controller. The defaults are the product's;
    // tests pass smaller ones.
    struct Limits {
        int clients = 64;                // connections at once, over all users
        int clientsPerUser = 16;         // connections at once of one uid
        qint64 unsentBytes = 256 * 1024; // answers a client has not read yet
        std::chrono::milliseconds listenerCheck{1000};
    };

    ControlServer(TunnelController& controller, AccessPolicy policy, Limits limits, QObject* parent = nullptr);
    ControlServer(TunnelController& controller, AccessPolicy policy, QObject* parent = nullptr)
        : ControlServer(controller, std::move(policy), Limits{}, parent)
    {
    }
    ~ControlServer() override;

    // Creates the socket (mode 0660, group of the policy). Error text, empty on success.
    QString listen(const QString& path);
    void close();
    // Clients connected now; one that left counts no more once its departure was read.
    qsizetype clientCount() const { return _clients.size(); }
    bool isListening() const { return _server.isListening(); }

private:
    struct Client {
        QPointer<QLocalSocket> socket;
        bool allowed = false;
        uid_t uid = uid_t(-1);
        bool subscribed = false;
        bool discarding = false; // skipping the rest of an oversized line
        QByteArray buffer;
    };

    void onNewConnection();
    // Accepts one client, or answers it once and closes it when it is one too many.
    void admit(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    void checkListener();
    QString openListener();
    void onReadyRead(QLocalSocket* socket);
    void handleLine(QLocalSocket* socket, const QByteArray& line);
    QCoro::Task<> handleStop(QPointer<QLocalSocket> socket, QJsonValue id);
    QCoro::Task<> handleSetLockdown(QPointer<QLocalSocket> socket, QJsonValue id, bool enabled, bool allowLan);
    // The answer to start and stop: ok or the error, and whether traffic is blocked now.
    QByteArray stageAnswer(const QJsonValue& id, const QString& error) const;
    void onStageChanged(const QString& stage, const QString& error);
    void send(QLocalSocket* socket, const QByteArray& data);

    TunnelController& _controller;
    AccessPolicy _policy;
    QLocalServer _server;
    QString _path;
    Limits _limits;
    QTimer _listenerCheck;
    QHash<QLocalSocket*, Client> _clients;
};
