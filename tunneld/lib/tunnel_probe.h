#pragma once

#include "wg_quick_config.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

// Where a probe through the tunnel can go: the configuration's DNS servers that its routes
// send into the tunnel (none when Table is off). Whatever comes back, an answer or an
// "unreachable", is traffic received through the tunnel.
QList<QHostAddress> tunnelProbeTargets(const WgQuickConfig& config);

// Sends a small DNS question (the root's name servers) to each target; answers are read
// and dropped, since only the device's received bytes matter.
class TunnelProbe : public QObject {
    Q_OBJECT
public:
    explicit TunnelProbe(QObject* parent = nullptr);

    void setTargets(QList<QHostAddress> targets) { _targets = std::move(targets); }
    // How many questions went out.
    int send();

private:
    QList<QHostAddress> _targets;
    QUdpSocket _socket;
};
