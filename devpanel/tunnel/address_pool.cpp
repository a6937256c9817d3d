/*
 * Works out tunnel addresses by arithmetic on an IPv4 network number. The pool keeps no record of
 * what it gave out, so the caller passes in the addresses in use.
 */
#include "tunnel/address_pool.h"

#include <QHostAddress>

namespace {
QString dotted(quint32 address)
{
    return QHostAddress(address).toString();
}
} // namespace

std::optional<AddressPool> AddressPool::parse(const QString& cidr)
{
    const auto [address, prefix] = QHostAddress::parseSubnet(cidr);
    // Text that does not parse ends here too. The upper limit of 30 leaves at least one address to
    // allocate.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || prefix < 8 || prefix > 30)
        return std::nullopt;
    AddressPool pool;
    pool._prefix = prefix;
    pool._network = address.toIPv4Address() & (~quint32(0) << (32 - prefix));
    return pool;
}

QString AddressPool::exitAddress() const
{
    return dotted(_network + 1);
}

std::optional<QString> AddressPool::allocate(const QSet<QString>& used) const
{
    // A /30 has size 4, so only offset 2 is offered; a /24 offers 2 to 254, lowest free first.
    const quint32 size = quint32(1) << (32 - _prefix);
    // Skip the network address, the exit's address and the broadcast address.
    for (quint32 offset = 2; offset < size - 1; ++offset) {
        const QString candidate = dotted(_network + offset);
        if (!used.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool AddressPool::contains(const QString& address) const
{
    QHostAddress host(address);
    // Also true for the network, exit and broadcast addresses, which allocate() skips.
    return host.protocol() == QAbstractSocket::IPv4Protocol && host.isInSubnet(QHostAddress(_network), _prefix);
}
