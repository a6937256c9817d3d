#pragma once

#include <QString>

#include <optional>

// What the navigation guard looks at: the session record and the service's switches.
struct GuardState {
    bool signedIn = false;
    bool emailVerified = false;
    bool maintenance = false;
    bool updateRequired = false;
};

// The redirect rules, first match wins. Plain and synchronous: it reads only what it is given.
class NavigationGuard {
public:
    // `path` is the matched location without its query. Returns where to go instead, or
    // none to stay.
    static std::optional<QString> redirect(const QString& path, const GuardState& state);
    static bool isPublic(const QString& path);
};
