/*
 * Runs each controller request as one exchange and turns its outcome into a returned object or a
 * thrown error. A client that keeps its connection shares a slot with its copies: call() takes the
 * socket out and puts it back after an answer.
 */
#include "core/services/vpn/tunnel_controller_client.h"

#include "build_settings.h"
#include "core/network/outside_service_url.h"
#include "core/services/vpn/controller_exchange.h"
#include "core/services/vpn/controller_line.h"

#include <QCoroSignal>
#include <QLocalSocket>

#include <memory>

TunnelControllerClient::TunnelControllerClient(QString socketPath, std::chrono::milliseconds timeout)
    : _socketPath(std::move(socketPath)), _timeout(timeout)
{
}

QString TunnelControllerClient::defaultSocketPath()
{
    return outsideServiceUrl(BuildSettings::tunneldSocket, "TESSARO_TEST_TUNNELD_SOCKET");
}

TunnelControllerClient TunnelControllerClient::keepingConnection() const
{
    TunnelControllerClient kept = *this;
    // A new, empty slot, even when this client already shares one with its copies.
    kept._open = std::make_shared<std::unique_ptr<QLocalSocket>>();
    return kept;
}

QCoro::Task<QJsonObject> TunnelControllerClient::call(QString op, QJsonObject fields) const
{
    static qint64 lastId = 0;
    const qint64 id = ++lastId;
    // Held by the frame: the client may be gone when the answer comes.
    const std::shared_ptr<std::unique_ptr<QLocalSocket>> open = _open;
    // Moving the socket out empties the slot, so a call made meanwhile opens its own connection.
    auto exchange = std::make_unique<ControllerExchange>(_socketPath, op, id, ControllerLine::request(id, op, fields),
                                                         _timeout, open ? std::move(*open) : nullptr);
    exchange->start();
    // start() may already have ended the exchange, and waiting for a finished() that has been
    // emitted would never return.
    if (!exchange->isDone())
        co_await qCoro(exchange.get(), &ControllerExchange::finished);
    if (open && !*open) // a request that ran meanwhile may have put its own back already
        *open = exchange->takeOpenConnection();
    if (exchange->failure())
        throw *exchange->failure();
    // A finished exchange holds a failure or an answer, so past the throw the answer is present.
    const ControllerLine& answer = *exchange->answer();
    if (!answer.ok)
        throw TunnelControllerError(TunnelControllerError::Reason::Refused, op, answer.error);
    co_return answer.body;
}
