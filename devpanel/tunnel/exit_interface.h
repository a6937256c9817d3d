#pragma once

#include <QHash>
#include <QString>
#include <optional>

// Bytes a peer moved, as the exit counts them: received from the peer, sent to it.
struct PeerCounters {
    qint64 received = 0;
    qint64 sent = 0;
};

// The WireGuard device tunnels end on. One implementation drives a real device with
// `wg`; tests use their own.
class ExitInterface {
public:
    virtual ~ExitInterface() = default;
    virtual QString publicKey(QString* error) = 0;
    virtual bool addPeer(const QString& publicKey, const QString& address, QString* error) = 0;
    virtual bool removePeer(const QString& publicKey, QString* error) = 0;
    // Counters of every peer by public key.
    virtual std::optional<QHash<QString, PeerCounters>> transfer(QString* error) = 0;
};
