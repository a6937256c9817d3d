#pragma once

#include <QString>

class AppRouter;

// The router's page a screen holder belongs to: the page on top when the holder was made
// (a page is built when it comes on top). After an await a screen navigates only while
// that page is still the one shown; when the guard has already moved on (a cleared session
// lands on /login by itself), it leaves the navigation alone.
class ShownPage {
public:
    explicit ShownPage(AppRouter& router);

    bool isShown() const;
    AppRouter& router() const { return *_router; }

private:
    AppRouter* _router;
    QString _key;
};
