#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A tunnel issued by the API: the server, the complete wg-quick configuration and the
// peer endpoint. The configuration holds the tunnel's private key: never log it.
struct TunnelSession {
    VpnServerEntity server;
    QString config;
    QString endpoint;

    // Both the configuration and the endpoint are present.
    bool isUsable() const { return !config.isEmpty() && !endpoint.isEmpty(); }

    // Reads the provisioning payload leniently: absent or mistyped members read as empty.
    // Throws MalformedRecord when the server record itself cannot be read.
    static TunnelSession fromJson(const QJsonObject& payload);
};

// The byte counts the API has seen for the tunnel, from a heartbeat answer.
struct TunnelTransfer {
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    std::optional<QDateTime> measuredAt;

    static TunnelTransfer fromJson(const QJsonObject& transfer);
};
