#pragma once

#include "http/route_server.h"

class ServerCatalogue;
class TunnelService;

// The IP lookup stand-in: tells callers their own address, with a location from a small
// table. A caller inside a tunnel appears in the country of the tunnel's server. The
// /dev/ip-lookup control makes it answer as a lookup service that found nothing
// (`success` false, no address).
class IpLookup {
public:
    IpLookup(ServerCatalogue& catalogue, TunnelService& tunnels, QString homeCountry);
    void install(RouteServer& server);
    // POST /dev/ip-lookup {failing} on the admin listener.
    void installAdmin(RouteServer& server);

    QJsonObject describe(const QHostAddress& address);

private:
    ServerCatalogue& _catalogue;
    TunnelService& _tunnels;
    QString _homeCountry;
    bool _failing = false;
};
