#pragma once

#include <QList>
#include <QString>
#include <QUrlQuery>

// One location the router knows: its path, its name, and whether it shows inside the
// shell with the side navigation.
struct RouteDef {
    QString path;
    QString name;
    bool inShell = false;
};

// The application's locations, in the order the features contribute them.
class RouteTable {
public:
    static const QList<RouteDef>& routes();
    static const RouteDef* byPath(const QString& path);
    static const RouteDef* byName(const QString& name);
    // The location of a named route, its query parameters percent-encoded.
    static std::optional<QString> locationOf(const QString& name, const QList<std::pair<QString, QString>>& query = {});
};
