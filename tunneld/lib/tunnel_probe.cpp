/*
 * Chooses the DNS servers that a peer's allowed networks cover and sends each of them one fixed
 * question from a shared UDP socket. The socket is bound on the first send with targets and then
 * reused, while replies are drained as they arrive and discarded. Targets have to be set before
 * sending, because an empty list sends nothing.
 */
#include "tunnel_probe.h"

#include "tunneld_logging.h"

#include <algorithm>

namespace {

// id, flags (recursion desired), one question; the root name, type NS, class IN.
const QByteArray rootQuestion = QByteArray::fromHex("747301000001000000000000"
                                                    "00"
                                                    "0002"
                                                    "0001");

} // namespace

QList<QHostAddress> tunnelProbeTargets(const WgQuickConfig& config)
{
    QList<QHostAddress> targets;
    if (config.interface.table.kind == RouteTable::Kind::Off)
        return targets;
    for (const QHostAddress& server : config.interface.dnsServers) {
        const bool routed = std::any_of(config.peers.cbegin(), config.peers.cend(), [&](const WgPeerConfig& peer) {
            return std::any_of(peer.allowedIps.cbegin(), peer.allowedIps.cend(), [&](const IpNetwork& network) {
                return server.isInSubnet(network.address, network.prefixLength);
            });
        });
        if (routed)
            targets << server;
    }
    return targets;
}

TunnelProbe::TunnelProbe(QObject* parent) : QObject(parent)
{
    connect(&_socket, &QUdpSocket::readyRead, this, [this] {
        while (_socket.hasPendingDatagrams())
            _socket.readDatagram(nullptr, 0); // only the device's counters matter
    });
}

int TunnelProbe::send()
{
    if (_targets.isEmpty())
        return 0;
    if (_socket.state() != QAbstractSocket::BoundState && !_socket.bind(QHostAddress::Any, 0)) {
        qCWarning(lcTunnel).noquote() << "Tunnel: cannot probe through the tunnel:" << _socket.errorString();
        return 0;
    }
    int sent = 0;
    for (const QHostAddress& target : std::as_const(_targets)) {
        // Counts only datagrams the socket accepted whole; that says nothing about delivery.
        if (_socket.writeDatagram(rootQuestion, target, 53) == rootQuestion.size())
            ++sent;
    }
    return sent;
}
