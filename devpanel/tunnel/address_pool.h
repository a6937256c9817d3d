#pragma once

#include <QSet>
#include <QString>
#include <optional>

// An IPv4 range for tunnel addresses: the first host address belongs to the exit, the
// rest are handed to tunnels one each.
class AddressPool {
public:
    // "10.66.0.0/16"; nullopt unless it is an IPv4 network of /8 to /30.
    static std::optional<AddressPool> parse(const QString& cidr);

    QString exitAddress() const;
    // The lowest free host address not in `used`; nullopt when the pool is full.
    std::optional<QString> allocate(const QSet<QString>& used) const;
    bool contains(const QString& address) const;

private:
    quint32 _network = 0;
    int _prefix = 0;
};
