#include "leak_firewall_rules.h"

#include <QStringList>

namespace {

// Private, link-local, unique-local and link-scope multicast ranges: the "local network".
const QStringList lanIpv4{QStringLiteral("10.0.0.0/8"),     QStringLiteral("172.16.0.0/12"),
                          QStringLiteral("192.168.0.0/16"), QStringLiteral("169.254.0.0/16"),
                          QStringLiteral("224.0.0.0/24"),   QStringLiteral("239.255.255.250"),
                          QStringLiteral("255.255.255.255")};
const QStringList lanIpv6{QStringLiteral("fe80::/10"), QStringLiteral("fc00::/7"), QStringLiteral("ff02::/16")};

QString set(const QStringList& items)
{
    return QStringLiteral("{ ") + items.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

QStringList addressesOf(const QList<QHostAddress>& addresses, bool ipv6)
{
    QStringList out;
    for (const auto& address : addresses) {
        if ((address.protocol() == QAbstractSocket::IPv6Protocol) == ipv6)
            out << address.toString();
    }
    return out;
}

} // namespace

bool isServiceAddress(const QHostAddress& address)
{
    return !address.isNull() && !address.isMulticast() && !address.isBroadcast()
        && address != QHostAddress(QHostAddress::AnyIPv4) && address != QHostAddress(QHostAddress::AnyIPv6);
}

bool FirewallPolicy::hasIpv6() const
{
    for (const auto& address : tunnelAddresses) {
        if (address.isIpv6())
            return true;
    }
    return false;
}

QByteArray firewallRuleset(const FirewallPolicy& policy)
{
    const QString device = QStringLiteral("\"%1\"").arg(policy.interfaceName);
    const bool ipv6 = policy.hasIpv6();
    // Without an IPv6 address of its own the tunnel carries no IPv6, and none may leave
    // outside it either.
    const QString tunnelTraffic =
        ipv6 ? QStringLiteral("oifname %1").arg(device) : QStringLiteral("oifname %1 meta nfproto ipv4").arg(device);
    QStringList out;
    out << QStringLiteral("\t\ttype filter hook output priority 0; policy drop;")
        << QStringLiteral("\t\toifname \"lo\" accept");
    // Mark 0 is every unmarked packet's: a table without a tunnel's mark lets none out by it.
    QList<quint32> marks;
    for (const quint32 mark : {policy.fwMark, policy.lookupMark}) {
        if (mark != 0 && !marks.contains(mark))
            marks << mark;
    }
    for (const quint32 mark : marks)
        out << QStringLiteral("\t\tmeta mark 0x%1 accept").arg(mark, 8, 16, QLatin1Char('0'));
    // The services come before the port 53 rules: they are let out on their port whatever it is.
    for (const AllowedService& service : policy.services) {
        const bool v6 = service.address.protocol() == QAbstractSocket::IPv6Protocol;
        out << QStringLiteral("\t\t%1 daddr %2 tcp dport %3 accept")
                   .arg(v6 ? QStringLiteral("ip6") : QStringLiteral("ip"), service.address.toString())
                   .arg(service.port);
    }
    // Resolvers answer only through the tunnel; any other port 53 fails fast instead of
    // timing out, so the system resolver moves on.
    const QStringList dns4 = addressesOf(policy.dnsServers, false);
    const QStringList dns6 = ipv6 ? addressesOf(policy.dnsServers, true) : QStringList();
    for (const char* protocol : {"udp", "tcp"}) {
        if (policy.dnsServers.isEmpty())
            out << QStringLiteral("\t\t%1 %2 dport 53 accept").arg(tunnelTraffic, QLatin1String(protocol));
        if (!dns4.isEmpty())
            out << QStringLiteral("\t\toifname %1 ip daddr %2 %3 dport 53 accept")
                       .arg(device, set(dns4), QLatin1String(protocol));
        if (!dns6.isEmpty())
            out << QStringLiteral("\t\toifname %1 ip6 daddr %2 %3 dport 53 accept")
                       .arg(device, set(dns6), QLatin1String(protocol));
    }
    out << QStringLiteral("\t\tudp dport 53 reject with icmpx type port-unreachable")
        << QStringLiteral("\t\ttcp dport 53 reject with tcp reset")
        << QStringLiteral("\t\t%1 accept").arg(tunnelTraffic)
        // DHCP only as a client finding a server: to the broadcast address and to the
        // all-DHCP-servers group. A unicast renewal waits for the broadcast of rebinding.
        << QStringLiteral("\t\tip daddr 255.255.255.255 udp sport 68 udp dport 67 accept")
        << QStringLiteral("\t\tip6 daddr ff02::1:2 udp sport 546 udp dport 547 accept")
        << QStringLiteral("\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert, "
                          "mld2-listener-report } accept");
    if (policy.allowLan) {
        out << QStringLiteral("\t\tip daddr %1 accept").arg(set(lanIpv4));
        if (ipv6)
            out << QStringLiteral("\t\tip6 daddr %1 accept").arg(set(lanIpv6));
    }
    const QString output = out.join(QLatin1Char('\n'));

    // Forwarded traffic (containers, bridges, virtual machines) keeps moving between local
    // networks; towards anywhere else it may only take the tunnel.
    QStringList forward{QStringLiteral("\t\ttype filter hook forward priority 0; policy accept;"),
                        QStringLiteral("\t\t%1 accept").arg(tunnelTraffic),
                        QStringLiteral("\t\tip daddr %1 accept").arg(set(lanIpv4)),
                        QStringLiteral("\t\tip6 daddr %1 accept").arg(set(lanIpv6)), QStringLiteral("\t\tdrop")};

    // Packets for the tunnel's addresses arriving by any other interface are forged.
    QStringList prerouting{QStringLiteral("\t\ttype filter hook prerouting priority -300; policy accept;")};
    for (const auto& address : policy.tunnelAddresses) {
        prerouting << QStringLiteral("\t\tiifname != %1 %2 daddr %3 fib saddr type != local drop")
                          .arg(device, address.isIpv6() ? QStringLiteral("ip6") : QStringLiteral("ip"),
                               address.address.toString());
    }

    const QString table = QStringLiteral("%1 %2").arg(QLatin1String(firewallFamily), QLatin1String(firewallTable));
    QString script = QStringLiteral("add table %1\ndelete table %1\ntable %1 {\n").arg(table);
    script += QStringLiteral("\tchain output {\n%1\n\t}\n").arg(output);
    script += QStringLiteral("\tchain forward {\n%1\n\t}\n").arg(forward.join(QLatin1Char('\n')));
    script += QStringLiteral("\tchain prerouting {\n%1\n\t}\n").arg(prerouting.join(QLatin1Char('\n')));
    script += QStringLiteral("}\n");
    return script.toUtf8();
}

QByteArray firewallRemoval()
{
    const QString table = QStringLiteral("%1 %2").arg(QLatin1String(firewallFamily), QLatin1String(firewallTable));
    return QStringLiteral("add table %1\ndelete table %1\n").arg(table).toUtf8();
}
