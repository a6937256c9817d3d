#pragma once

#include "ip_network.h"
#include "wg_key.h"

#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <optional>

struct WgPeerConfig {
    WgKey publicKey;
    std::optional<WgKey> presharedKey;
    QList<IpNetwork> allowedIps; // canonical networks (host bits cleared)
    std::optional<Endpoint> endpoint;
    int persistentKeepalive = 0; // seconds, 0 = off
};

// Where the routes of the allowed networks go: wg-quick's Table setting.
struct RouteTable {
    enum class Kind { Auto, Off, Number };
    Kind kind = Kind::Auto;
    quint32 number = 0; // for Kind::Number
};

struct WgInterfaceConfig {
    std::optional<WgKey> privateKey;
    std::optional<quint16> listenPort;
    std::optional<quint32> fwMark; // 0 = off
    QList<IpNetwork> addresses;
    QList<QHostAddress> dnsServers;
    QStringList dnsSearchDomains;
    std::optional<int> mtu;
    RouteTable table;
    bool saveConfig = false;
};

struct WgQuickConfig {
    WgInterfaceConfig interface;
    QList<WgPeerConfig> peers;
    // Names of the hook keys (PreUp, PostUp, ...) that were present. They are never run.
    QStringList ignoredHooks;
};
