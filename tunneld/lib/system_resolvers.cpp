/*
 * Works out which DNS servers the system uses. readSystemResolvers() parses the first file, and
 * only if isResolvedStubOnly() finds nothing but local stubs there does it parse the second. An
 * unreadable file counts as an empty one, so callers get an empty list rather than an error.
 */
#include "system_resolvers.h"

#include <QFile>

namespace {

constexpr int maxServers = 3;         // the C library's own limit
constexpr qint64 maxFileSize = 65536; // far beyond any real resolv.conf

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maxFileSize);
}

} // namespace

QList<QHostAddress> parseNameservers(const QByteArray& resolvConf)
{
    QList<QHostAddress> servers;
    for (const QByteArray& rawLine : resolvConf.split('\n')) {
        // Turns tabs and runs of spaces into single spaces, so the split below yields the keyword
        // and address as the first two fields.
        const QByteArray line = rawLine.simplified();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        const QByteArrayList fields = line.split(' ');
        if (fields.size() < 2 || fields.first() != "nameserver")
            continue;
        QHostAddress address;
        // setAddress also takes shorthand forms such as "10.1"; only whole addresses count.
        const QString text = QString::fromLatin1(fields.at(1));
        const bool dotted = text.count(QLatin1Char('.')) == 3 || text.contains(QLatin1Char(':'));
        if (!dotted || !address.setAddress(text))
            continue;
        // These parse as addresses but cannot name one server to query.
        if (address.isNull() || address.isMulticast() || address.isBroadcast() || address == QHostAddress::AnyIPv4
            || address == QHostAddress::AnyIPv6)
            continue;
        // Repeats are dropped before the count, so they do not use up one of the three places.
        if (servers.contains(address))
            continue;
        servers << address;
        if (servers.size() == maxServers)
            break;
    }
    return servers;
}

bool isResolvedStubOnly(const QList<QHostAddress>& servers)
{
    // Without this the loop would accept an empty list as stubs only.
    if (servers.isEmpty())
        return false;
    for (const QHostAddress& server : servers) {
        if (server != QHostAddress(QStringLiteral("127.0.0.53"))
            && server != QHostAddress(QStringLiteral("127.0.0.54")))
            return false;
    }
    return true;
}

QList<QHostAddress> readSystemResolvers(const QString& resolvConf, const QString& resolvedConf)
{
    const QList<QHostAddress> servers = parseNameservers(readSmallFile(resolvConf));
    if (!isResolvedStubOnly(servers))
        return servers;
    const QList<QHostAddress> upstream = parseNameservers(readSmallFile(resolvedConf));
    // Without resolved's list, the stubs are still better than nothing.
    return upstream.isEmpty() ? servers : upstream;
}
