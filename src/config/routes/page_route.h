#pragma once

#include <QString>

class AppRouter;

// The location a screen was shown at. A screen that navigates after awaiting something
// does so only while the router still shows it: by then the guard may have moved on by
// itself (a new session, a lifted gate), and a second navigation would undo or repeat it.
class PageRoute {
public:
    PageRoute(AppRouter& router, const QString& location);

    QString path() const { return _path; }
    bool isShown() const;
    // Replaces the stack with `location` while this screen is shown; false otherwise.
    bool go(const QString& location) const;

private:
    AppRouter* _router;
    QString _path;
};
