#pragma once

#include "ip_network.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// A TCP service outside the tunnel that stays reachable while traffic is blocked.
struct AllowedService {
    QHostAddress address;
    quint16 port = 0;

    bool operator==(const AllowedService& other) const = default;
};

// Whether an address can be a service's: one host, not unspecified, broadcast or multicast.
bool isServiceAddress(const QHostAddress& address);

// The mark of the controller's own lookups (allowed services' names, and endpoint names under
// the lockdown's table) while no tunnel's mark applies; every table of the controller lets it
// out as it lets out a tunnel's mark.
inline constexpr quint32 serviceLookupMark = 0x7e55a9e1;

// What the leak protection of one tunnel lets out besides the tunnel itself.
struct FirewallPolicy {
    QString interfaceName;
    quint32 fwMark = 0;               // carried by the tunnel's own encrypted packets
    QList<IpNetwork> tunnelAddresses; // the interface's addresses
    QList<QHostAddress> dnsServers;   // the only resolvers reachable, through the tunnel
    bool allowLan = false;
    QList<AllowedService> services; // reachable outside the tunnel whatever else is blocked
    quint32 lookupMark = 0;         // a further mark let out, when non-zero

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
