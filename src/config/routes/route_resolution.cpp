/*
 * Follows the guard's redirects from a location until it says stay, then checks that a route
 * exists. AppRouter uses the result both to navigate and to test whether the current page still
 * holds.
 */
#include "config/routes/route_resolution.h"

#include "config/routes/route_table.h"

#include <QStringList>

QString RouteResolver::pathOf(const QString& location)
{
    QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    if (path.isEmpty())
        path = QStringLiteral("/");
    // A trailing slash names the same location ("/home/" is "/home").
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

RouteResolution RouteResolver::resolve(const QString& location, const GuardState& state, int limit)
{
    QString current = location.isEmpty() ? QStringLiteral("/") : location;
    QStringList chain{current};
    for (;;) {
        const auto next = NavigationGuard::redirect(pathOf(current), state);
        if (!next)
            break;
        if (chain.contains(*next))
            return {current,
                    QStringLiteral("redirect loop detected: %1").arg((chain << *next).join(QStringLiteral(" => ")))};
        chain << *next;
        // The chain includes the starting location, so size minus one counts redirects: with limit
        // 5, the sixth fails.
        if (chain.size() - 1 > limit)
            return {current, QStringLiteral("too many redirects: %1").arg(chain.join(QStringLiteral(" => ")))};
        current = *next;
    }
    // Checked after the redirects, so an unknown path while signed out ends at /login instead of
    // an error.
    if (!RouteTable::byPath(pathOf(current)))
        return {current, QStringLiteral("no route for location: %1").arg(current)};
    return {current, {}};
}
