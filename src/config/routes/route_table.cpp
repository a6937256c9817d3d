/*
 * Holds the fixed list of routes and looks them up by path, for the resolver and the router, or by
 * name, to build a location from a route and its query.
 */
#include "config/routes/route_table.h"

#include <QUrl>

const QList<RouteDef>& RouteTable::routes()
{
    // Built once and never changed, so the pointers byPath() and byName() return stay valid for
    // later use.
    static const QList<RouteDef> table = {
        // splash, gate, auth, onboarding
        {"/", "splash"},
        {"/blocked", "blocked"},
        {"/login", "login"},
        {"/register", "register"},
        {"/verify-email", "verify-email"},
        {"/onboarding", "onboarding"},
        // the shell: home, network information, speed test
        {"/home", "home", true},
        {"/network-info", "network-info", true},
        {"/speed-test", "speed-test", true},
        // servers, profile, common
        {"/servers", "servers"},
        {"/profile", "profile"},
        {"/profile/edit", "profile-edit"},
        {"/profile/devices", "profile-devices"},
        {"/profile/delete-account", "profile-delete-account"},
        {"/webview", "webview"},
    };
    return table;
}

const RouteDef* RouteTable::byPath(const QString& path)
{
    // The match is exact: "/home/" or "/home?x=1" finds nothing until RouteResolver::pathOf() has
    // reduced it to "/home".
    for (const RouteDef& r : routes())
        if (r.path == path)
            return &r;
    return nullptr;
}

const RouteDef* RouteTable::byName(const QString& name)
{
    for (const RouteDef& r : routes())
        if (r.name == name)
            return &r;
    return nullptr;
}

std::optional<QString> RouteTable::locationOf(const QString& name, const QList<std::pair<QString, QString>>& query)
{
    const RouteDef* route = byName(name);
    if (!route)
        return std::nullopt;
    QString location = route->path;
    QStringList parts;
    // Encoding keeps a "&" or "=" inside a value from splitting the query: key "q" with value "a
    // b&c" gives "q=a%20b%26c".
    for (const auto& [key, value] : query)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (!parts.isEmpty())
        location += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    return location;
}
