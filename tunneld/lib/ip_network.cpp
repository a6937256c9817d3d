/*
 * Reads addresses, networks and endpoints strictly from text, and does the bit arithmetic on
 * network ranges. Both IpNetwork::parse() and Endpoint::parse() build on parseLiteralAddress(),
 * which checks the spelling before QHostAddress sees the text; a parser answers nullopt when a
 * rule is broken. Endpoint::parse() falls back to isValidDnsName() when the host is not a literal.
 * The range functions rely on a prefix length that fits the address family, as IpNetwork::parse()
 * ensures.
 */
#include "ip_network.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

std::optional<QHostAddress> parseLiteralAddress(const QString& text)
{
    // 45 characters hold the longest IPv6 spelling, six full groups followed by a dotted IPv4
    // part.
    if (text.isEmpty() || text.size() > 45)
        return std::nullopt;
    const bool looksV6 = text.contains(QLatin1Char(':'));
    if (looksV6) {
        for (const QChar c : text) {
            if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                  || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char(':')
                  || c == QLatin1Char('.')))
                return std::nullopt;
        }
    } else {
        // Exactly four decimal parts; inet_aton's "10.1" and octal forms are refused.
        static const QRegularExpression v4(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
        // The pattern still lets a part such as 300 through; setAddress() below refuses it.
        if (!v4.match(text).hasMatch())
            return std::nullopt;
    }
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    const auto protocol = address.protocol();
    if (looksV6 != (protocol == QAbstractSocket::IPv6Protocol))
        return std::nullopt;
    if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return address;
}

std::optional<IpNetwork> IpNetwork::parse(const QString& text)
{
    const auto slash = text.indexOf(QLatin1Char('/'));
    const auto address = parseLiteralAddress(slash < 0 ? text : text.left(slash));
    if (!address)
        return std::nullopt;
    const int maxPrefix = address->protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
    int prefix = maxPrefix;
    if (slash >= 0) {
        const QString digits = text.mid(slash + 1);
        // Three digits at most keep toInt() from overflowing. Leading zeros pass, so "024" reads
        // as 24.
        if (digits.isEmpty() || digits.size() > 3)
            return std::nullopt;
        for (const QChar c : digits) {
            // isDigit() is also true for digits of other scripts, which the second test turns
            // away.
            if (!c.isDigit() || c.unicode() > '9')
                return std::nullopt;
        }
        prefix = digits.toInt();
        if (prefix > maxPrefix)
            return std::nullopt;
    }
    return IpNetwork{*address, prefix};
}

IpNetwork IpNetwork::network() const
{
    if (!isIpv6()) {
        // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask separately. A /24 gives
        // 0xffffff00.
        const quint32 mask = prefixLength == 0 ? 0u : (0xffffffffu << (32 - prefixLength));
        return IpNetwork{QHostAddress(address.toIPv4Address() & mask), prefixLength};
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 0; i < 16; ++i) {
        // How many leading bits of this byte belong to the prefix. For /20, bytes 0 and 1 keep 8,
        // byte 2 keeps 4 (mask 0xf0) and the rest keep none.
        const int bitsKept = qBound(0, prefixLength - i * 8, 8);
        bytes[i] &= static_cast<quint8>(bitsKept == 0 ? 0 : (0xff << (8 - bitsKept)));
    }
    return IpNetwork{QHostAddress(bytes), prefixLength};
}

QString IpNetwork::toString() const
{
    return address.toString() + QLatin1Char('/') + QString::number(prefixLength);
}

bool isValidDnsName(const QString& name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    QString trimmed = name;
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    const auto labels = trimmed.split(QLatin1Char('.'));
    for (const auto& part : labels) {
        // An empty label does not match, so "a..b" and a lone "." are refused.
        if (!label.match(part).hasMatch())
            return false;
    }
    // An all-digit last label would be read as a short address form ("10.1") by resolvers.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return !digits.match(labels.last()).hasMatch();
}

std::optional<Endpoint> Endpoint::parse(const QString& text)
{
    QString host;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const auto close = text.indexOf(QLatin1String("]:"));
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        portText = text.mid(close + 2);
        const auto address = parseLiteralAddress(host);
        if (!address || address->protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const auto colon = text.lastIndexOf(QLatin1Char(':'));
        // A second colon means an IPv6 address without brackets, where address and port cannot be
        // told apart, as in "fd00::1:51820". A colon at position 0 means the host is missing.
        if (colon <= 0 || text.indexOf(QLatin1Char(':')) != colon)
            return std::nullopt;
        host = text.left(colon);
        portText = text.mid(colon + 1);
    }
    if (portText.isEmpty() || portText.size() > 5)
        return std::nullopt;
    for (const QChar c : portText) {
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    }
    const int port = portText.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;

    Endpoint endpoint;
    endpoint.host = host;
    endpoint.port = static_cast<quint16>(port);
    endpoint.literal = parseLiteralAddress(host);
    if (!endpoint.literal && !isValidDnsName(host))
        return std::nullopt;
    return endpoint;
}

bool coversAddressSpace(const QList<IpNetwork>& networks, bool ipv6)
{
    // Each network as the range [first, last] of its family, IPv4 in the low 32 bits; sorted
    // by start, the ranges leave no gap exactly when each starts at or before the end of
    // what the earlier ones reach.
    using Number = unsigned __int128;
    const int bits = ipv6 ? 128 : 32;
    const Number top = ipv6 ? ~Number(0) : Number(0xffffffffu);
    std::vector<std::pair<Number, Number>> ranges;
    for (const auto& network : networks) {
        if (network.isIpv6() != ipv6)
            continue;
        Number first = 0;
        if (ipv6) {
            const Q_IPV6ADDR bytes = network.address.toIPv6Address();
            for (const quint8 byte : bytes.c)
                first = (first << 8) | byte;
        } else {
            first = network.address.toIPv4Address();
        }
        const int hostBits = bits - network.prefixLength;
        // A shift by the full 128 bits is undefined, so an IPv6 /0 takes the all-ones mask
        // directly.
        const Number hostMask = hostBits >= 128 ? ~Number(0) : (Number(1) << hostBits) - 1;
        first &= ~hostMask;
        ranges.emplace_back(first, first | hostMask);
    }
    std::sort(ranges.begin(), ranges.end());
    Number next = 0; // the lowest address not covered yet
    for (const auto& [first, last] : ranges) {
        if (first > next)
            return false;
        // Must come before the step below: for IPv6, last + 1 would wrap to 0 here.
        if (last == top)
            return true;
        next = std::max(next, last + 1);
    }
    return false;
}
