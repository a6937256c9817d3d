#pragma once

#include "ip_network.h"
#include "wg_key.h"

#include <QHostAddress>
#include <QList>
#include <optional>

// What is handed to a WireGuard device: the configuration with every endpoint resolved to
// an address and the firewall mark chosen.
struct DevicePeer {
    WgKey publicKey;
    std::optional<WgKey> presharedKey;
    QList<IpNetwork> allowedIps;
    std::optional<QHostAddress> endpointAddress;
    quint16 endpointPort = 0;
    int persistentKeepalive = 0;
};

struct DeviceSettings {
    WgKey privateKey;
    std::optional<quint16> listenPort;
    quint32 fwMark = 0;
    QList<DevicePeer> peers;
};

// Counters and handshake state read back from a device.
struct DeviceStatus {
    qint64 latestHandshakeSec = 0; // newest handshake of any peer, 0 = none yet
    quint64 rxBytes = 0;
    quint64 txBytes = 0;
};

// The text the userspace device's control socket takes after "set=1" (hex keys).
QByteArray uapiSetText(const DeviceSettings& settings);
// Turns keepalive of one peer on or off over the control socket.
QByteArray uapiKeepaliveText(const WgKey& peer, int seconds);
// Reads the answer of "get=1". nullopt when it is malformed or reports an error.
std::optional<DeviceStatus> parseUapiGet(const QByteArray& answer);

// The same settings as a `wg setconf` text (base64 keys), for the kernel device.
QByteArray wgSetconfText(const DeviceSettings& settings);
// Reads `wg show <if> dump`. nullopt when it is malformed.
std::optional<DeviceStatus> parseWgDump(const QByteArray& dump);
