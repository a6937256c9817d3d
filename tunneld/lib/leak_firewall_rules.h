#pragma once

#include "ip_network.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// What the leak protection of one tunnel lets out besides the tunnel itself.
struct FirewallPolicy {
    QString interfaceName;
    quint32 fwMark = 0;              // carried by the tunnel's own encrypted packets
    QList<IpNetwork> tunnelAddresses; // the interface's addresses
    QList<QHostAddress> dnsServers;   // the only resolvers reachable, through the tunnel
    bool allowLan = false;

    bool hasIpv6() const;
};

// The nftables table every rule of the controller lives in.
inline constexpr const char* firewallFamily = "inet";
inline constexpr const char* firewallTable = "tessaro";

// An `nft -f` script that replaces the table with the policy's rules in one transaction,
// so there is never a moment without rules between two versions.
QByteArray firewallRuleset(const FirewallPolicy& policy);
// An `nft -f` script that removes the table, whether it exists or not.
QByteArray firewallRemoval();
