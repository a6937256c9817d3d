#pragma once

#include "core/services/vpn/tunnel_controller_error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalSocket;

// Requests to the tunnel controller over its local socket, one connection per request, or
// one kept open between requests for a client that asks every second. Every request is
// time-limited: a controller that is missing, silent, gone or talking nonsense ends the
// call with a TunnelControllerError, never a hang.
class TunnelControllerClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    explicit TunnelControllerClient(QString socketPath = defaultSocketPath(),
                                    std::chrono::milliseconds timeout = defaultTimeout);

    // The build's controller socket.
    static QString defaultSocketPath();

    // A client (and its copies) whose requests share one connection, opened again when it
    // failed or the controller closed it: for frequent reads, which then cost neither side
    // a connection each. A request that meets a connection the controller has just closed
    // fails, so only requests that may simply be asked again belong here.
    TunnelControllerClient keepingConnection() const;

    const QString& socketPath() const { return _socketPath; }
    std::chrono::milliseconds timeout() const { return _timeout; }

    // Sends {"id","op",...fields} and returns the answer object when it says ok; throws
    // TunnelControllerError otherwise.
    QCoro::Task<QJsonObject> call(QString op, QJsonObject fields = {}) const;

private:
    QString _socketPath;
    std::chrono::milliseconds _timeout;
    // The connection kept between requests, when this client keeps one.
    std::shared_ptr<std::unique_ptr<QLocalSocket>> _open;
};
