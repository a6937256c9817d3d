/*
 * Remembers the path a screen was opened at and navigates only while the router's path, query left
 * aside, still equals it.
 */
#include "config/routes/page_route.h"

#include "config/routes/app_router.h"
#include "config/routes/route_resolution.h"

PageRoute::PageRoute(AppRouter& router, const QString& location)
    : _router(&router), _path(RouteResolver::pathOf(location))
{
}

bool PageRoute::isShown() const
{
    return _router->path() == _path;
}

bool PageRoute::go(const QString& location) const
{
    if (!isShown())
        return false;
    _router->go(location);
    return true;
}
