#pragma once

#include "http/route_server.h"

class ServerCatalogue;
class TunnelService;

// The IP lookup stand-in: tells callers their own address, with a location from a small
// table. A caller inside a tunnel appears in the country of the tunnel's server.
class IpLookup {
public:
    IpLookup(ServerCatalogue& catalogue, TunnelService& tunnels, QString homeCountry);
    void install(RouteServer& server);

    QJsonObject describe(const QHostAddress& address);

private:
    ServerCatalogue& _catalogue;
    TunnelService& _tunnels;
    QString _homeCountry;
};
