#pragma once

#include "core/entities/vpn_server_entity.h"
#include "core/services/vpn/vpn_stage.h"
#include "core/services/vpn/vpn_status.h"

#include <optional>

// The events HomeBloc handles.

// The home screen was shown: follow the service's streams and read whether a tunnel is up.
struct StartVpnTracking {};
// Re-read whether the tunnel is up.
struct VpnConnectionStatus {};
struct TrackVpnStatus {
    VpnStatus status;
};
struct TrackVpnStage {
    VpnStage stage;
};
// The service lost a tunnel without the user's doing; `message` says why.
struct TrackVpnInterruption {
    QString message;
};
// Connect to `server`, or to the server the service picks when none.
struct ConnectVpn {
    std::optional<VpnServerEntity> server;

    bool operator==(const ConnectVpn& other) const
    {
        return (server ? server->id() : QString()) == (other.server ? other.server->id() : QString())
            && server.has_value() == other.server.has_value();
    }
};
struct DisconnectVpn {};
