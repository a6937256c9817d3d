/*
 * Subscribes a netlink socket to link and IPv4/IPv6 route notices and turns them into changed()
 * signals. Nothing is reported until open() succeeds; then the notifier calls readAll() whenever
 * the socket is readable, which drains it and has changedInterfaces() decode each datagram from
 * the kernel.
 */
#include "network_watcher.h"

#include "netlink_events.h"
#include "tunneld_logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

NetworkWatcher::NetworkWatcher(QObject* parent) : QObject(parent)
{
}

NetworkWatcher::~NetworkWatcher()
{
    // The notifier goes first, so that it never watches a closed descriptor.
    _notifier.reset();
    if (_fd >= 0)
        ::close(_fd);
}

QString NetworkWatcher::open()
{
    if (_fd >= 0)
        return {};
    // Non-blocking, because readAll() reads until nothing is left; a blocking socket would then
    // hold up the event loop.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return QStringLiteral("cannot open the routing socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return QStringLiteral("cannot listen for network changes: %1")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    _fd = fd;
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &NetworkWatcher::readAll);
    return {};
}

void NetworkWatcher::readAll()
{
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (true) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t length =
            ::recvfrom(_fd, buffer.data(), size_t(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // A burst larger than the socket's buffer loses notifications: something changed.
            if (errno == ENOBUFS) {
                emit changed(0);
                continue;
            }
            // EAGAIN only means the queue is empty, the normal way out.
            if (errno != EAGAIN)
                qCWarning(lcTunnel).noquote() << "Tunnel: reading network changes failed:" << std::strerror(errno);
            return;
        }
        if (from.nl_pid != 0)
            continue; // only the kernel speaks for the network
        // fromRawData() does not copy, which is fine here: the indexes are in a list of their own
        // before the first signal goes out.
        for (const int index : changedInterfaces(QByteArray::fromRawData(buffer.constData(), length)))
            emit changed(index);
    }
}
