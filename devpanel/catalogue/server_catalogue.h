#pragma once

#include "catalogue/server_list.h"

#include <QHash>

class PanelDatabase;

// A body with its entity tag, rendered once and reused until something in it changes.
struct Rendered {
    QByteArray body;
    QByteArray etag;
};

// True when an If-None-Match header names `etag` (lists, weak tags and `*` included).
bool etagMatches(const QByteArray& ifNoneMatch, const QByteArray& etag);
Rendered renderWithEtag(const QByteArray& body);

// The server catalogue: the configured list (a file, or the demo list), replaced through
// the admin endpoints, with load figures that follow the tunnels in use.
class ServerCatalogue {
public:
    ServerCatalogue(PanelDatabase& db, QList<ServerEntry> initial);

    const QList<ServerEntry>& servers() const { return _servers; }
    void replace(QList<ServerEntry> servers);
    // Tunnels in use per server id; moves the load figures.
    void setTunnelCounts(QHash<QString, int> counts);

    int load(const ServerEntry& server) const;
    std::optional<ServerEntry> find(const QString& id) const;
    // The least loaded server that speaks `protocol`.
    std::optional<ServerEntry> recommended(const QString& protocol) const;
    // The envelope of the list for a protocol ("" for every server).
    const Rendered& list(const QString& protocol);

private:
    PanelDatabase& _db;
    QList<ServerEntry> _servers;
    QHash<QString, int> _tunnels;
    QHash<QString, Rendered> _cache;
};
