/*
 * Writes WireGuard device settings and reads device status in two text forms: the key=value
 * protocol of the userspace socket, and the configuration and dump formats of the wg tool. Keys
 * are written as hex in the first and as base64 in the second. Both parsers reduce their input to
 * the same DeviceStatus, with the newest handshake of any peer and the byte counts summed over the
 * peers. Malformed input yields nullopt, not a partial status.
 */
#include "device_settings.h"

namespace {

// The peer must have an endpoint address; callers check that first. The brackets keep the colons
// of an IPv6 address apart from the one before the port.
QByteArray endpointText(const DevicePeer& peer)
{
    const QString host = peer.endpointAddress->protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + peer.endpointAddress->toString() + QLatin1Char(']')
        : peer.endpointAddress->toString();
    return (host + QLatin1Char(':') + QString::number(peer.endpointPort)).toLatin1();
}

// The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused even if
// leading zeros would keep it in range.
std::optional<quint64> number(const QByteArray& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok || text.isEmpty() || text.size() > 20)
        return std::nullopt;
    return value;
}

} // namespace

// Order matters: device keys come first, and each public_key line opens a peer to which the
// following lines belong. replace_peers makes the list complete, so peers that are not named here
// are removed.
QByteArray uapiSetText(const DeviceSettings& settings)
{
    QByteArray text = "set=1\n";
    text += "private_key=" + settings.privateKey.toHex() + '\n';
    if (settings.listenPort)
        text += "listen_port=" + QByteArray::number(*settings.listenPort) + '\n';
    text += "fwmark=" + QByteArray::number(settings.fwMark) + '\n';
    text += "replace_peers=true\n";
    for (const auto& peer : settings.peers) {
        text += "public_key=" + peer.publicKey.toHex() + '\n';
        if (peer.presharedKey)
            text += "preshared_key=" + peer.presharedKey->toHex() + '\n';
        if (peer.endpointAddress)
            text += "endpoint=" + endpointText(peer) + '\n';
        // Written even when 0, which turns keepalive off, unlike in wgSetconfText().
        text += "persistent_keepalive_interval=" + QByteArray::number(peer.persistentKeepalive) + '\n';
        text += "replace_allowed_ips=true\n";
        for (const auto& network : peer.allowedIps)
            text += "allowed_ip=" + network.toString().toLatin1() + '\n';
    }
    // The extra newline makes the empty line that ends the request.
    return text + '\n';
}

// Leaves out replace_peers and the allowed addresses, so the other peers and this peer's routes
// stay as they are.
QByteArray uapiKeepaliveText(const WgKey& peer, int seconds)
{
    return "set=1\npublic_key=" + peer.toHex() + "\npersistent_keepalive_interval=" + QByteArray::number(seconds)
        + "\n\n";
}

// Peers reporting handshakes at 100 and 250 and 10 and 5 received bytes give 250 and 15. Keys not
// handled here are skipped.
std::optional<DeviceStatus> parseUapiGet(const QByteArray& answer)
{
    DeviceStatus status;
    bool sawErrno = false;
    for (const QByteArray& line : answer.split('\n')) {
        if (line.isEmpty())
            continue;
        const auto equals = line.indexOf('=');
        // Rejects a line without "=" and one with an empty key.
        if (equals <= 0)
            return std::nullopt;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "errno") {
            if (value != "0")
                return std::nullopt;
            sawErrno = true;
        } else if (key == "last_handshake_time_sec") {
            const auto sec = number(value);
            // Keeps the cast to qint64 below from turning a huge value negative.
            if (!sec || *sec > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            status.latestHandshakeSec = qMax(status.latestHandshakeSec, qint64(*sec));
        } else if (key == "rx_bytes" || key == "tx_bytes") {
            const auto bytes = number(value);
            if (!bytes)
                return std::nullopt;
            (key == "rx_bytes" ? status.rxBytes : status.txBytes) += *bytes;
        }
    }
    // Without an errno line the answer is incomplete, so what was read is not used.
    if (!sawErrno)
        return std::nullopt;
    return status;
}

QByteArray wgSetconfText(const DeviceSettings& settings)
{
    QByteArray text = "[Interface]\nPrivateKey = " + settings.privateKey.toBase64() + '\n';
    if (settings.listenPort)
        text += "ListenPort = " + QByteArray::number(*settings.listenPort) + '\n';
    text += "FwMark = " + QByteArray::number(settings.fwMark) + '\n';
    for (const auto& peer : settings.peers) {
        text += "\n[Peer]\nPublicKey = " + peer.publicKey.toBase64() + '\n';
        if (peer.presharedKey)
            text += "PresharedKey = " + peer.presharedKey->toBase64() + '\n';
        if (peer.endpointAddress)
            text += "Endpoint = " + endpointText(peer) + '\n';
        if (peer.persistentKeepalive > 0)
            text += "PersistentKeepalive = " + QByteArray::number(peer.persistentKeepalive) + '\n';
        // All networks go on one comma-separated line, which is left out when the peer has none.
        QByteArrayList networks;
        for (const auto& network : peer.allowedIps)
            networks << network.toString().toLatin1();
        if (!networks.isEmpty())
            text += "AllowedIPs = " + networks.join(", ") + '\n';
    }
    return text;
}

std::optional<DeviceStatus> parseWgDump(const QByteArray& dump)
{
    // First line: the interface (4 fields); then one line per peer (8 fields, tab-separated):
    // public key, preshared key, endpoint, allowed ips, latest handshake, rx, tx, keepalive.
    const QByteArrayList lines = dump.trimmed().split('\n');
    // Splitting empty input still gives one line with one field, so the field count is what
    // refuses it. An interface line alone is valid and means no peers.
    if (lines.isEmpty() || lines.first().split('\t').size() != 4)
        return std::nullopt;
    DeviceStatus status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayList fields = lines.at(i).split('\t');
        if (fields.size() != 8)
            return std::nullopt;
        // Fields count from 0, so 4, 5 and 6 are the handshake, received and sent columns.
        const auto handshake = number(fields.at(4));
        const auto rx = number(fields.at(5));
        const auto tx = number(fields.at(6));
        if (!handshake || !rx || !tx || *handshake > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        status.latestHandshakeSec = qMax(status.latestHandshakeSec, qint64(*handshake));
        status.rxBytes += *rx;
        status.txBytes += *tx;
    }
    return status;
}
