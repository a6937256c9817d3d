#include "host_resolver.h"

#include <QCoroFuture>
#include <QHostInfo>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<std::optional<QHostAddress>> resolveHost(QString name)
{
    const QHostInfo info = co_await QtConcurrent::run([name] { return QHostInfo::fromName(name); });
    if (info.error() != QHostInfo::NoError)
        co_return std::nullopt;
    std::optional<QHostAddress> fallback;
    for (const auto& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            co_return address;
        if (!fallback && address.protocol() == QAbstractSocket::IPv6Protocol)
            fallback = address;
    }
    co_return fallback;
}
