/*
 * Answers an HTTP caller with its own address and a made-up location and network owner. describe()
 * asks the tunnel service which server an address belongs to, takes country and city from the
 * catalogue, and fills in the rest from the geo table; other callers get the home country. The
 * lookup routes and the admin route share the _failing flag, so a switch made through the admin
 * route affects the next lookup.
 */
#include "standins/ip_lookup.h"

#include "api/admin_guard.h"
#include "catalogue/server_catalogue.h"
#include "http/json_body.h"
#include "panel_log.h"
#include "standins/geo_table.h"
#include "tunnel/tunnel_service.h"

#include <QHostAddress>

IpLookup::IpLookup(ServerCatalogue& catalogue, TunnelService& tunnels, QString homeCountry)
    : _catalogue(catalogue), _tunnels(tunnels), _homeCountry(std::move(homeCountry))
{
}

void IpLookup::install(RouteServer& server)
{
    const Handler lookup = [this](const Call& call) {
        // The flag is read on each call, not at installation. The failure is sent with the same
        // Reply::json call as a good answer, so a client has to look at "success" to tell them
        // apart.
        if (_failing)
            return Reply::json(QJsonObject{{"success", false}, {"message", QStringLiteral("Lookup failed")}});
        return Reply::json(describe(call.request.remoteAddress()));
    };
    server.route("GET", "/json", lookup);
    server.route("GET", "/", lookup);
}

void IpLookup::installAdmin(RouteServer& server)
{
    server.route("POST", "/dev/ip-lookup", adminGuarded([this](const Call& call) {
                     JsonBody body = JsonBody::parse(call.request.body(), {"failing"});
                     const auto failing = body.boolean("failing", true);
                     // Must come before the dereference below, because a missing or malformed
                     // "failing" leaves no value to read.
                     if (!body.ok())
                         return body.failure();
                     _failing = *failing;
                     qCInfo(lcPanel).noquote() << "Admin: IP lookup" << (_failing ? "failing" : "answering");
                     return Reply::json(QJsonObject{{"failing", _failing}});
                 }));
}

QJsonObject IpLookup::describe(const QHostAddress& remote)
{
    QHostAddress address = remote;
    bool mapped = false;
    const quint32 v4 = remote.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    const QString ip = address.toString();

    QString country = _homeCountry;
    QString city;
    bool tunnelled = false;
    // Both lookups must succeed. An address whose server is no longer in the catalogue is reported
    // like a caller outside the tunnel, with the home country.
    if (const auto serverId = _tunnels.serverOfAddress(ip)) {
        if (const auto server = _catalogue.find(*serverId)) {
            country = server->countryCode;
            city = server->city;
            tunnelled = true;
        }
    }
    const auto geo = geoForCountry(country);
    QJsonObject answer{
        {"ip", ip},
        {"success", true},
        {"type", address.protocol() == QAbstractSocket::IPv6Protocol ? "IPv6" : "IPv4"},
        {"connection",
         QJsonObject{
             {"asn", tunnelled ? 64512 : 64496},
             {"org", tunnelled ? "Tessaro VPN" : "Home Broadband"},
             {"isp", tunnelled ? "Tessaro Networks" : "Home Broadband"},
             {"domain", tunnelled ? "tessaro.app" : "home.example"},
         }},
    };
    // A country without a table row still gets a successful answer, only without the location
    // fields.
    if (geo) {
        answer.insert("country", QString::fromUtf8(geo->country));
        answer.insert("country_code", QString::fromLatin1(geo->countryCode));
        answer.insert("region", QString::fromUtf8(geo->region));
        answer.insert("region_code", QString::fromLatin1(geo->regionCode));
        // The city of the server wins over the one in the table; outside a tunnel the city is
        // empty and the table's is used.
        answer.insert("city", city.isEmpty() ? QString::fromUtf8(geo->city) : city);
        answer.insert("postal", QString::fromLatin1(geo->postal));
        answer.insert("latitude", geo->latitude);
        answer.insert("longitude", geo->longitude);
        answer.insert(
            "timezone",
            QJsonObject{{"id", QString::fromLatin1(geo->timezone)}, {"utc", QString::fromLatin1(geo->utcOffset)}});
    }
    return answer;
}
