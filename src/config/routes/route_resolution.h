#pragma once

#include "config/routes/navigation_guard.h"

#include <QString>

#include <functional>

// Where a navigation ends: the location after every redirect, or the router's error
// (a location no route matches, a redirect loop, more than `limit` redirects).
struct RouteResolution {
    QString location;
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};

class RouteResolver {
public:
    static constexpr int redirectLimit = 5;

    static QString pathOf(const QString& location);
    static RouteResolution resolve(const QString& location, const GuardState& state, int limit = redirectLimit);
};
