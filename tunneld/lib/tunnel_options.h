#pragma once

#include "ip_network.h"
#include "tunnel_health.h"

#include <QString>
#include <chrono>

// How tunnels are run. The durations are the product's defaults; tests pass shorter ones.
struct TunnelOptions {
    enum class Backend { Auto, Kernel, Userspace };
    Backend backend = Backend::Auto;
    QString wireguardGo = QStringLiteral("wireguard-go");
    QString journalPath = QStringLiteral("/run/tessaro/tunnel.json");
    QString stateDirectory = QStringLiteral("/var/lib/tessaro"); // root-only, kept over reboots: the lockdown
    std::chrono::milliseconds handshakeTimeout{30'000};
    std::chrono::milliseconds pollInterval{50};       // handshake polling during start
    std::chrono::milliseconds monitorInterval{1'000}; // interface presence while up
    std::chrono::milliseconds deviceStartTimeout{5'000};
    std::chrono::milliseconds healthInterval{1'000}; // counters and handshake while up
    std::chrono::milliseconds settleTime{2'000};     // after a resume or network change
    std::chrono::milliseconds resolveTimeout{2'000}; // per round of an endpoint name's re-lookup
    // TCP services (host and port) that stay reachable outside the tunnel while it blocks, and
    // how often their names are looked up again meanwhile.
    QList<Endpoint> allowedServices;
    std::chrono::milliseconds serviceRefresh{300'000};
    HealthTimings health;
};
