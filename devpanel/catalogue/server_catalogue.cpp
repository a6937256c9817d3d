/*
 * Holds the server list, works out each server's load and caches the rendered list per protocol. A
 * stored list that parses wins over the one given to the constructor. The load rests on the
 * servers and on the tunnel counts, so replace and setTunnelCounts both empty the cache, and list
 * renders again on the next request.
 */
#include "catalogue/server_catalogue.h"

#include "auth/credentials.h"
#include "http/reply.h"
#include "panel_log.h"
#include "store/panel_database.h"

#include <QJsonDocument>
#include <algorithm>

// The quotes are part of the comparison: `W/"abc", "def"` matches the tag `"abc"`. Splitting at
// commas is sound for tags from renderWithEtag, which hold only hex digits between the quotes.
bool etagMatches(const QByteArray& ifNoneMatch, const QByteArray& etag)
{
    if (ifNoneMatch.isEmpty() || etag.isEmpty())
        return false;
    for (QByteArray candidate : ifNoneMatch.split(',')) {
        candidate = candidate.trimmed();
        if (candidate == "*")
            return true;
        if (candidate.startsWith("W/"))
            candidate = candidate.mid(2);
        if (candidate == etag)
            return true;
    }
    return false;
}

// The tag depends on the body alone, so equal bodies get equal tags, even across restarts.
Rendered renderWithEtag(const QByteArray& body)
{
    return Rendered{body, '"' + Credentials::sha256(body).toHex().left(32) + '"'};
}

ServerCatalogue::ServerCatalogue(PanelDatabase& db, QList<ServerEntry> initial) : _db(db), _servers(std::move(initial))
{
    // A list edited through the admin endpoints outlives restarts.
    const QString stored = _db.setting("servers");
    if (!stored.isEmpty()) {
        QString error;
        if (auto edited = parseServerList(stored.toUtf8(), &error))
            _servers = *edited;
        else
            qCWarning(lcPanel).noquote() << "Servers: ignoring the stored list:" << error;
    }
}

void ServerCatalogue::replace(QList<ServerEntry> servers)
{
    _servers = std::move(servers);
    _db.setSetting("servers",
                   QString::fromUtf8(QJsonDocument(serverListConfigJson(_servers)).toJson(QJsonDocument::Compact)));
    _cache.clear();
}

void ServerCatalogue::setTunnelCounts(QHash<QString, int> counts)
{
    // Unchanged counts keep the rendered lists, so repeated reports cost no new rendering.
    if (counts == _tunnels)
        return;
    _tunnels = std::move(counts);
    _cache.clear();
}

// The tunnel share is rounded up, so one tunnel already shows: base 34, capacity 200 and 3 tunnels
// give 34 + 499 / 200 = 36. `capacity` must not be 0; parseServerList accepts nothing below 1.
int ServerCatalogue::load(const ServerEntry& server) const
{
    const int tunnels = _tunnels.value(server.id);
    return std::min(100, server.baseLoad + (tunnels * 100 + server.capacity - 1) / server.capacity);
}

std::optional<ServerEntry> ServerCatalogue::find(const QString& id) const
{
    for (const ServerEntry& server : _servers) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

// The strict comparison lets the earlier server win a tie. An empty protocol admits every server,
// and nullopt means that none matched.
std::optional<ServerEntry> ServerCatalogue::recommended(const QString& protocol) const
{
    std::optional<ServerEntry> best;
    for (const ServerEntry& server : _servers) {
        if (!protocol.isEmpty() && !server.protocols.contains(protocol))
            continue;
        if (!best || load(server) < load(*best))
            best = server;
    }
    return best;
}

// The reference points into the cache and holds only until the next call that changes it. A
// protocol no server speaks gives an empty list, not an error.
const Rendered& ServerCatalogue::list(const QString& protocol)
{
    auto cached = _cache.find(protocol);
    if (cached != _cache.end())
        return *cached;
    QJsonArray array;
    for (const ServerEntry& server : _servers) {
        if (protocol.isEmpty() || server.protocols.contains(protocol))
            array.append(server.toJson(load(server)));
    }
    // Bound the cache: the protocol comes from the query string.
    if (_cache.size() > 16)
        _cache.clear();
    return *_cache.insert(protocol, renderWithEtag(Reply::data(array).body));
}
