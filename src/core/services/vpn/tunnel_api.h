#pragma once

#include "core/services/vpn/tunnel_session.h"

#include <QCoroTask>
#include <QRandomGenerator>
#include <QString>

#include <optional>

class ApiClient;

// The tunnel calls of the API: provisioning, heartbeat and release. Every request is
// silent: the VPN service reports these failures itself. Failures of the API client
// pass through unchanged.
class TunnelApi {
public:
    // The application's own, held by AppServices.
    static TunnelApi& instance();

    // POST /api/v1/vpn/tunnel with a fresh Idempotency-Key; `serverId` is left out when
    // no server was chosen.
    QCoro::Task<TunnelSession> provision(std::optional<QString> serverId);
    // POST /api/v1/vpn/tunnel/heartbeat with {}.
    QCoro::Task<TunnelTransfer> heartbeat();
    // DELETE /api/v1/vpn/tunnel.
    QCoro::Task<> disconnect();

    // 32 lower-case hexadecimal digits. Not a secret: it only tells retries apart.
    QString _idempotencyKey();

private:
    std::optional<QRandomGenerator> _random;
};
