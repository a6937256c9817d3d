/*
 * Gives each session a WireGuard tunnel and takes it away again. provision() answers a repeated
 * Idempotency-Key from _replays, or picks a server and hands over to issue(), which swaps the
 * session's row in the tunnels table, adds the peer to the exit and returns the client's config.
 * heartbeat() keeps the row fresh; release(), releaseSessions() and sweep() end tunnels through
 * drop(). The table holds the current tunnels, while _retiring holds, in memory only, the replaced
 * ones whose peers are still on the exit. refreshLoad() passes the table's counts per server to
 * the catalogue.
 */
#include "tunnel/tunnel_service.h"

#include "auth/credentials.h"
#include "panel_log.h"
#include "tessaro/clock.h"
#include "tunnel/wg_keys.h"

#include <QJsonDocument>

#include <algorithm>

namespace {
constexpr qint64 kReplayLifetimeMs = 24 * 3600 * 1000;
// Reaching this size makes provision() purge _replays before it stores another answer.
constexpr int kReplayLimit = 10000;

// JSON numbers are doubles here, so the byte counts stay exact up to 2^53.
QJsonObject transferJson(qint64 rx, qint64 tx, qint64 at)
{
    return QJsonObject{{"rxBytes", double(rx)}, {"txBytes", double(tx)}, {"measuredAt", isoTime(at)}};
}
} // namespace

// `exit` may be null and is not owned. With a device, an unreadable public key stops construction,
// since every config handed out has to name that key.
TunnelService::TunnelService(PanelDatabase& db, Clock& clock, ServerCatalogue& catalogue, AddressPool pool,
                             ExitInterface* exit, TunnelSettings settings)
    : _db(db), _clock(clock), _catalogue(catalogue), _pool(pool), _exit(exit), _settings(std::move(settings))
{
    if (_exit) {
        QString error;
        _exitPublicKey = _exit->publicKey(&error);
        if (_exitPublicKey.isEmpty())
            throw std::runtime_error(("Tunnels: the exit device cannot be read: " + error).toStdString());
    } else {
        // Without an exit device the tunnels end nowhere; a fixed public key keeps the
        // texts stable across restarts. Its private half is never kept.
        _exitPublicKey = _db.setting("demoExitPublicKey");
        // A missing or malformed setting is replaced by a new key, which is stored so that the
        // next start finds it.
        if (!isWgKey(_exitPublicKey)) {
            _exitPublicKey = WgKeyPair::generate().publicKey;
            _db.setSetting("demoExitPublicKey", _exitPublicKey);
        }
    }
    refreshLoad();
}

// Reads at most one row: issue() deletes a session's old row before it inserts the new one.
std::optional<TunnelService::Tunnel> TunnelService::tunnelOfSession(qint64 sessionId)
{
    Statement& q = _db.prepare(
        "SELECT id, session_id, server_id, public_key, address, created_at FROM tunnels WHERE session_id = ?1");
    q.bind(1, sessionId);
    if (!q.next())
        return std::nullopt;
    Tunnel tunnel{q.text(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.integer(5)};
    q.begin();
    return tunnel;
}

// Hands over a full set of counts, not a change. A server without tunnels yields no row and so has
// no entry in the hash.
void TunnelService::refreshLoad()
{
    QHash<QString, int> counts;
    Statement& q = _db.prepare("SELECT server_id, COUNT(*) FROM tunnels GROUP BY server_id");
    while (q.next())
        counts.insert(q.text(0), int(q.integer(1)));
    _catalogue.setTunnelCounts(counts);
}

// The configured exit endpoint wins over the server's own name; otherwise a hostname "host" gives
// "host:51820". Empty when neither is set, which issue() turns into a 503.
QString TunnelService::endpointFor(const ServerEntry& server) const
{
    if (!_settings.exitEndpoint.isEmpty())
        return _settings.exitEndpoint;
    if (server.hostname.isEmpty())
        return {};
    return server.hostname + QStringLiteral(":51820");
}

// A failure is logged and not returned, so callers go on to forget the tunnel either way. Does
// nothing without an exit device.
void TunnelService::removePeer(const Tunnel& tunnel)
{
    if (!_exit)
        return;
    QString error;
    if (!_exit->removePeer(tunnel.publicKey, &error))
        qCWarning(lcPanel).noquote() << "Tunnels: could not remove peer of tunnel" << tunnel.id << "-" << error;
}

// Ends the session's current tunnel together with the replaced ones still retiring. It leaves the
// catalogue's counts alone: callers run refreshLoad() once after their last drop.
void TunnelService::drop(const Tunnel& tunnel)
{
    removePeer(tunnel);
    _db.prepare("DELETE FROM tunnels WHERE id = ?1").bind(1, tunnel.id).run();
    retireReplaced(tunnel.sessionId);
}

void TunnelService::retireReplaced(qint64 sessionId)
{
    // take() also removes the list from _retiring, so a second call for the session finds an empty
    // list and does nothing.
    for (const Retiring& replaced : _retiring.take(sessionId)) {
        removePeer(replaced.tunnel);
        qCInfo(lcPanel).noquote() << "Tunnels: removed the peer of replaced tunnel" << replaced.tunnel.id;
    }
}

Reply TunnelService::provision(const Session& session, const QString& serverId, const QString& idempotencyKey)
{
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    // The session is part of the fingerprint: session 7 asking for "x" gives "7\nx". The same key
    // sent from another session of the same user therefore gets the 422 below, not the first
    // session's config.
    const QByteArray fingerprint = QByteArray::number(session.id) + '\n' + serverId.toUtf8();
    // The user id keeps equal keys of different users apart: user 3 with key "abc" is stored under
    // "3:abc".
    const QString replayKey = QString::number(session.userId) + u':' + idempotencyKey;
    if (!idempotencyKey.isEmpty()) {
        auto found = _replays.find(replayKey);
        // An entry of 24 hours or more counts as absent: the request is issued afresh and insert()
        // overwrites the old entry.
        if (found != _replays.end() && now - found->at < kReplayLifetimeMs) {
            if (found->fingerprint != fingerprint)
                return Reply::error(422, QStringLiteral("IDEMPOTENCY_KEY_REUSED"),
                                    QStringLiteral("This Idempotency-Key was used for a different request."));
            // A replay stands for the tunnel it made; once that is gone a replay would hand
            // out a configuration no exit accepts any more.
            const auto current = tunnelOfSession(session.id);
            // A tunnel replaced by a later request counts as gone too, because the session's row
            // then has another id. Erasing the entry means this retry gets the 404, while the next
            // one with the same key makes a new tunnel.
            if (!current || current->id != found->tunnelId) {
                _replays.erase(found);
                return Reply::error(404, QStringLiteral("NO_ACTIVE_TUNNEL"),
                                    QStringLiteral("The tunnel made for this request has been released."));
            }
            // The header goes on a copy, so the stored answer stays as it was first sent.
            Reply replay = found->reply;
            replay.header("Idempotent-Replayed", "true");
            return replay;
        }
    }

    std::optional<ServerEntry> server;
    if (!serverId.isEmpty()) {
        server = _catalogue.find(serverId);
        // An unknown server and one that does not offer WireGuard get the same answer. A server
        // named by the client is not swapped for another.
        if (!server || !server->protocols.contains(u"wireguard"))
            return Reply::error(404, QStringLiteral("NO_SERVER_AVAILABLE"),
                                QStringLiteral("That server location is not available."));
    } else {
        server = _catalogue.recommended(QStringLiteral("wireguard"));
        if (!server)
            return Reply::error(503, QStringLiteral("NO_SERVER_AVAILABLE"),
                                QStringLiteral("No server is available right now."));
    }

    Reply reply = issue(session, *server);
    // Only successes are remembered: 201 / 100 is 2, but 503 / 100 is 5. After a failure the
    // client can retry with the same key and have the work tried again.
    if (reply.status / 100 == 2 && !idempotencyKey.isEmpty()) {
        // Expired entries go first. If the map is still full, all are forgotten, which bounds
        // memory at the cost that a retry with an earlier key makes a new tunnel.
        if (_replays.size() >= kReplayLimit) {
            for (auto it = _replays.begin(); it != _replays.end();)
                it = now - it->at >= kReplayLifetimeMs ? _replays.erase(it) : std::next(it);
            if (_replays.size() >= kReplayLimit)
                _replays.clear();
        }
        // The id is read back from the body issue() built, at data.sessionId. Changing that field
        // there without changing it here would leave tunnelId empty, and every replay would answer
        // 404.
        const QString tunnelId =
            QJsonDocument::fromJson(reply.body).object().value("data").toObject().value("sessionId").toString();
        _replays.insert(replayKey, Replay{fingerprint, reply, now, tunnelId});
    }
    return reply;
}

std::optional<QString> TunnelService::allocateAddress()
{
    QSet<QString> used;
    Statement& addresses = _db.prepare("SELECT address FROM tunnels");
    while (addresses.next())
        used.insert(addresses.text(0));
    // Replaced tunnels have no row any more, but their peers still hold their addresses on the
    // exit. WireGuard gives an allowed IP to one peer at a time, so handing such an address out
    // again would cut off the old tunnel before its client has moved.
    for (const QList<Retiring>& replaced : std::as_const(_retiring))
        for (const Retiring& retiring : replaced)
            used.insert(retiring.tunnel.address);
    return _pool.allocate(used);
}

QString TunnelService::tunnelConfig(const QString& privateKey, const QString& interfaceAddress,
                                    const QString& endpoint) const
{
    // The first arg() call fills %1 to %5 together; the second fills %6, the lowest marker left.
    // The AllowedIPs line sends all IPv4 and IPv6 traffic into the tunnel.
    return QStringLiteral("[Interface]\n"
                          "PrivateKey = %1\n"
                          "Address = %2\n"
                          "DNS = %3\n"
                          "\n"
                          "[Peer]\n"
                          "PublicKey = %4\n"
                          "AllowedIPs = 0.0.0.0/0, ::/0\n"
                          "Endpoint = %5\n"
                          "PersistentKeepalive = %6\n")
        .arg(privateKey, interfaceAddress, _settings.dns, _exitPublicKey, endpoint)
        .arg(_settings.keepaliveSeconds);
}

Reply TunnelService::issue(const Session& session, const ServerEntry& server)
{
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    const QString endpoint = endpointFor(server);
    // Checked before anything is changed, so a server without an endpoint leaves the session's
    // present tunnel as it was.
    if (endpoint.isEmpty()) {
        qCWarning(lcPanel).noquote() << "Tunnels: server" << server.id << "has no hostname and no exit endpoint is set";
        return Reply::error(503, QStringLiteral("PROVISIONING_FAILED"),
                            QStringLiteral("The tunnel could not be set up."));
    }
    // A session holds one tunnel: a new one replaces the old, whose peer retires later.
    if (auto previous = tunnelOfSession(session.id)) {
        // The row goes at once, while the peer moves to _retiring. This comes before
        // allocateAddress(), which still counts the old address as used: if the old tunnel holds
        // host 2 and host 3 is free, the new one gets host 3.
        _db.prepare("DELETE FROM tunnels WHERE id = ?1").bind(1, previous->id).run();
        _retiring[session.id].append(Retiring{*previous, now});
    }

    const auto address = allocateAddress();
    if (!address) {
        qCWarning(lcPanel) << "Tunnels: the address pool is exhausted";
        return Reply::error(503, QStringLiteral("PROVISIONING_FAILED"),
                            QStringLiteral("No tunnel address is free right now."));
    }

    // Only the public key is written to the database. The private key leaves in the reply's
    // config, so the text cannot be rebuilt from the row later.
    const WgKeyPair keys = WgKeyPair::generate();
    if (_exit) {
        QString error;
        // The peer is added before the row is written, so a refusal by the exit leaves no row for
        // a tunnel that could not carry traffic.
        if (!_exit->addPeer(keys.publicKey, *address, &error)) {
            qCWarning(lcPanel).noquote() << "Tunnels: could not add the peer to the exit -" << error;
            return Reply::error(503, QStringLiteral("PROVISIONING_FAILED"),
                                QStringLiteral("The tunnel could not be set up."));
        }
    }
    const QString id = QStringLiteral("tun_") + Credentials::randomToken(12);
    // ?7 fills both created_at and last_heartbeat_at, so a new tunnel has a full timeout to send
    // its first heartbeat before sweep() takes it.
    _db.prepare("INSERT INTO tunnels (id, session_id, user_id, server_id, public_key, address, created_at, "
                "last_heartbeat_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)")
        .bind(1, id)
        .bind(2, session.id)
        .bind(3, session.userId)
        .bind(4, server.id)
        .bind(5, keys.publicKey)
        .bind(6, *address)
        .bind(7, now)
        .run();
    // The counts must include the new row before load() is read for the reply below.
    refreshLoad();

    const QString interfaceAddress = *address + QStringLiteral("/32");
    const QString config = tunnelConfig(keys.privateKey, interfaceAddress, endpoint);
    qCInfo(lcPanel).noquote() << "Tunnels: issued" << id << "on" << server.id << "at" << *address;
    return Reply::data(
        QJsonObject{
            {"sessionId", id},
            {"protocol", "wireguard"},
            {"status", "active"},
            {"server", server.toJson(_catalogue.load(server))},
            {"config", config},
            {"peer",
             QJsonObject{
                 {"endpoint", endpoint},
                 {"publicKey", _exitPublicKey},
                 {"allowedIps", QJsonArray{"0.0.0.0/0", "::/0"}},
                 {"persistentKeepalive", _settings.keepaliveSeconds},
             }},
            {"interface", QJsonObject{{"address", interfaceAddress}, {"dns", QJsonArray{_settings.dns}}}},
            {"transfer", transferJson(0, 0, now)},
            {"createdAt", isoTime(now)},
        },
        201);
}

Reply TunnelService::heartbeat(const Session& session)
{
    const auto tunnel = tunnelOfSession(session.id);
    if (!tunnel)
        return Reply::error(404, QStringLiteral("NO_ACTIVE_TUNNEL"),
                            QStringLiteral("No tunnel is active for this session."));
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    _db.prepare("UPDATE tunnels SET last_heartbeat_at = ?2 WHERE id = ?1").bind(1, tunnel->id).bind(2, now).run();
    // A heartbeat is the sign that the client has reached the new tunnel, so the old peers are no
    // longer needed.
    retireReplaced(session.id);
    qint64 rx = 0;
    qint64 tx = 0;
    if (_exit) {
        QString error;
        // Unreadable counters are logged and reported as zeros; the heartbeat still succeeds. A
        // peer missing from the hash gives zeros as well. With 500 bytes received and 9000 sent by
        // the exit, the client sees rxBytes 9000 and txBytes 500.
        if (const auto counters = _exit->transfer(&error)) {
            // The device's view: what it received is what the exit sent to it.
            const PeerCounters peer = counters->value(tunnel->publicKey);
            rx = peer.sent;
            tx = peer.received;
        } else {
            qCWarning(lcPanel).noquote() << "Tunnels: could not read the exit's counters -" << error;
        }
    }
    return Reply::data(
        QJsonObject{{"sessionId", tunnel->id}, {"status", "active"}, {"transfer", transferJson(rx, tx, now)}});
}

// Can be repeated: without a tunnel it still succeeds and answers released = false.
Reply TunnelService::release(const Session& session)
{
    const auto tunnel = tunnelOfSession(session.id);
    if (tunnel) {
        drop(*tunnel);
        refreshLoad();
        qCInfo(lcPanel).noquote() << "Tunnels: released" << tunnel->id;
    }
    return Reply::data(QJsonObject{{"released", tunnel.has_value()}});
}

// Sessions without a tunnel are skipped, and the counts are refreshed once for the whole list, not
// per session.
void TunnelService::releaseSessions(const QList<qint64>& sessionIds)
{
    bool changed = false;
    for (qint64 id : sessionIds) {
        if (const auto tunnel = tunnelOfSession(id)) {
            drop(*tunnel);
            changed = true;
        }
    }
    if (changed)
        refreshLoad();
}

// Returns the number of current tunnels released; replaced peers taken off the exit are not
// counted.
int TunnelService::sweep()
{
    // The comparison is strict. With a timeout of 180000 and a clock at 1000000 the cutoff is
    // 820000: a heartbeat at 819999 is stale, one at 820000 is not.
    const qint64 cutoff = _clock.now().toMSecsSinceEpoch() - _settings.heartbeatTimeoutMs;
    QList<Tunnel> stale;
    Statement& q = _db.prepare(
        "SELECT id, session_id, server_id, public_key, address, created_at FROM tunnels WHERE last_heartbeat_at < ?1");
    q.bind(1, cutoff);
    // All rows are collected before drop() deletes any, so the query does not walk a table that is
    // changing under it.
    while (q.next())
        stale.append(Tunnel{q.text(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.integer(5)});
    for (const Tunnel& tunnel : stale) {
        qCInfo(lcPanel).noquote() << "Tunnels: no heartbeat, releasing" << tunnel.id;
        drop(tunnel);
    }
    // A replaced tunnel whose successor never sent a heartbeat goes too.
    QList<qint64> silent;
    // One entry past the cutoff retires the session's whole list. The keys are gathered first
    // because retireReplaced() removes entries from _retiring, which must not happen during this
    // loop.
    for (auto it = _retiring.cbegin(); it != _retiring.cend(); ++it)
        if (std::any_of(it.value().cbegin(), it.value().cend(), [&](const Retiring& r) { return r.since < cutoff; }))
            silent.append(it.key());
    for (qint64 sessionId : silent)
        retireReplaced(sessionId);
    // Retiring tunnels have no rows, so removing only those leaves the counts unchanged.
    if (!stale.isEmpty())
        refreshLoad();
    return int(stale.size());
}

void TunnelService::restore()
{
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    QList<Tunnel> tunnels;
    Statement& q = _db.prepare("SELECT id, session_id, server_id, public_key, address, created_at FROM tunnels");
    while (q.next())
        tunnels.append(Tunnel{q.text(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.integer(5)});
    for (const Tunnel& tunnel : tunnels) {
        QString error;
        // An address outside the present pool, as after a change of range, is dropped without
        // asking the exit, and `error` is then empty in the log. Without an exit device the pool
        // check alone decides.
        if (!_pool.contains(tunnel.address) || (_exit && !_exit->addPeer(tunnel.publicKey, tunnel.address, &error))) {
            qCWarning(lcPanel).noquote() << "Tunnels: dropping remembered tunnel" << tunnel.id << error;
            _db.prepare("DELETE FROM tunnels WHERE id = ?1").bind(1, tunnel.id).run();
        }
    }
    // Remembered tunnels get a full heartbeat period from the restart.
    _db.prepare("UPDATE tunnels SET last_heartbeat_at = ?1").bind(1, now).run();
    refreshLoad();
}

// Expects the bare address without "/32", as stored. The address of a replaced tunnel gives
// nullopt even while its peer is still retiring, since its row is gone.
std::optional<QString> TunnelService::serverOfAddress(const QString& address)
{
    Statement& q = _db.prepare("SELECT server_id FROM tunnels WHERE address = ?1");
    q.bind(1, address);
    if (!q.next())
        return std::nullopt;
    const QString server = q.text(0);
    q.begin();
    return server;
}
