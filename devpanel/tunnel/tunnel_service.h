#pragma once

#include "auth/accounts.h"
#include "catalogue/server_catalogue.h"
#include "http/reply.h"
#include "tunnel/address_pool.h"
#include "tunnel/exit_interface.h"

#include <QHash>

class Clock;

struct TunnelSettings {
    QString dns = QStringLiteral("1.1.1.1");
    // HOST:PORT of the exit; empty: each server's hostname on port 51820.
    QString exitEndpoint;
    qint64 heartbeatTimeoutMs = 180'000;
    int keepaliveSeconds = 25;
};

// Tunnels: one per session, each with its own key pair and pool address, added to the
// exit device (when there is one) and removed on release, sign-out or silence. A new
// tunnel replaces the session's old one at once, but the old one's peer stays on the exit
// until the session's next heartbeat (which comes through the new tunnel), its release or
// the heartbeat timeout: a client switching locations asks for the new tunnel through the
// old one and must still receive the answer.
class TunnelService {
public:
    TunnelService(PanelDatabase& db, Clock& clock, ServerCatalogue& catalogue, AddressPool pool, ExitInterface* exit,
                  TunnelSettings settings);

    // `idempotencyKey` may be empty; the same key with the same request replays the first
    // successful answer while its tunnel lasts, and answers 404 NO_ACTIVE_TUNNEL after.
    Reply provision(const Session& session, const QString& serverId, const QString& idempotencyKey);
    Reply heartbeat(const Session& session);
    Reply release(const Session& session);
    // Releases the tunnels of sessions that are about to end.
    void releaseSessions(const QList<qint64>& sessionIds);
    // Releases tunnels whose last heartbeat is older than the timeout.
    int sweep();
    // Puts the peers of remembered tunnels back on the exit after a restart.
    void restore();

    // The server of the tunnel holding `address`, if any (for the IP lookup).
    std::optional<QString> serverOfAddress(const QString& address);

private:
    struct Tunnel {
        QString id;
        qint64 sessionId = 0;
        QString serverId;
        QString publicKey;
        QString address;
        qint64 createdAt = 0;
    };
    struct Replay {
        QByteArray fingerprint;
        Reply reply;
        qint64 at = 0;
        QString tunnelId;
    };

    PanelDatabase& _db;
    Clock& _clock;
    ServerCatalogue& _catalogue;
    AddressPool _pool;
    ExitInterface* _exit;
    TunnelSettings _settings;
    QString _exitPublicKey;
    QHash<QString, Replay> _replays;
    struct Retiring {
        Tunnel tunnel;
        qint64 since = 0;
    };
    // Replaced tunnels whose peers are still on the exit, by session.
    QHash<qint64, QList<Retiring>> _retiring;

    std::optional<Tunnel> tunnelOfSession(qint64 sessionId);
    void drop(const Tunnel& tunnel);
    void removePeer(const Tunnel& tunnel);
    // Takes the peers of the session's replaced tunnels off the exit.
    void retireReplaced(qint64 sessionId);
    void refreshLoad();
    QString endpointFor(const ServerEntry& server) const;
    Reply issue(const Session& session, const ServerEntry& server);
    // A pool address that no tunnel holds, nor one replaced and still retiring.
    std::optional<QString> allocateAddress();
    // The wg-quick text of a tunnel; it holds the private key.
    QString tunnelConfig(const QString& privateKey, const QString& interfaceAddress, const QString& endpoint) const;
};
