/*
 * Decides from a path and the guard state whether to stay or go elsewhere, one step at a time;
 * RouteResolver repeats the question until the answer is to stay.
 */
#include "config/routes/navigation_guard.h"

#include <QStringList>

bool NavigationGuard::isPublic(const QString& path)
{
    static const QStringList open = {"/", "/onboarding", "/login", "/register", "/blocked"};
    return open.contains(path);
}

std::optional<QString> NavigationGuard::redirect(const QString& path, const GuardState& s)
{
    const bool gate = s.maintenance || s.updateRequired;
    const bool onGate = path == QLatin1String("/blocked");
    if (gate && !onGate)
        return s.maintenance ? QStringLiteral("/blocked?type=maintenance") : QStringLiteral("/blocked?type=update");
    // Redirecting /blocked to itself would be reported as a loop.
    if (gate)
        return std::nullopt;
    if (onGate)
        return QStringLiteral("/");
    if (!s.signedIn && !isPublic(path))
        return QStringLiteral("/login");
    if (s.signedIn && !s.emailVerified) {
        if (path == QLatin1String("/verify-email") || path == QLatin1String("/"))
            return std::nullopt;
        return QStringLiteral("/verify-email");
    }
    // Only a verified session gets here with this path: signed out, it is not public and went to
    // /login above.
    if (path == QLatin1String("/verify-email"))
        return QStringLiteral("/home");
    return std::nullopt;
}
