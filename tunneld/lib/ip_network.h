#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// An address with a prefix length, as in "10.0.0.2/32" or "fd00::/64".
struct IpNetwork {
    QHostAddress address;
    int prefixLength = 0;

    // Parses "address" or "address/prefix"; a missing prefix means a single host.
    // Only literal IPv4 and IPv6 addresses (no zone, no hostname) are accepted.
    static std::optional<IpNetwork> parse(const QString& text);

    bool isIpv6() const { return address.protocol() == QAbstractSocket::IPv6Protocol; }
    // The same prefix with the host bits cleared ("10.0.0.7/24" -> "10.0.0.0/24").
    IpNetwork network() const;
    QString toString() const;

    bool operator==(const IpNetwork& other) const
    {
        return address == other.address && prefixLength == other.prefixLength;
    }
};

// Whether the networks of one family (IPv6 when `ipv6`, else IPv4) together cover that
// family's whole address space, as 0.0.0.0/0 does, or the halves 0.0.0.0/1 and 128.0.0.0/1.
bool coversAddressSpace(const QList<IpNetwork>& networks, bool ipv6);

// Parses a literal IPv4 or IPv6 address, strictly (no zone index, no shorthand like "10.1").
std::optional<QHostAddress> parseLiteralAddress(const QString& text);

// "host:port", "[v6]:port". The host is a literal address or a DNS name.
struct Endpoint {
    QString host;
    quint16 port = 0;
    std::optional<QHostAddress> literal; // set when host is an address

    static std::optional<Endpoint> parse(const QString& text);
    bool operator==(const Endpoint& other) const { return host == other.host && port == other.port; }
};

// A DNS name of letters, digits and hyphens in dot-separated labels (RFC 1123 shape).
bool isValidDnsName(const QString& name);
