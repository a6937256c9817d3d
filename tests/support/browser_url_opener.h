#pragma once

#include "core/utils/url_opener.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>

// A URL opener that plays the user's browser: it loads every address it is given with
// GET, following redirects as a browser does, and records where it ended and what page
// it got. `navigate` lets a test change where the "user" actually goes (a forged or
// edited callback); `refuse` makes openUrl report that no browser could be started.
class BrowserUrlOpener : public QObject, public UrlOpener {
    Q_OBJECT
public:
    struct Visit {
        QUrl requested;
        QUrl finalUrl;
        int status = 0;
        QByteArray body;
    };

    bool openUrl(const QUrl& url) override;

    // Loads `url` as a browser tab would (also usable directly by tests).
    void visit(const QUrl& url);

    bool refuse = false;
    std::function<QUrl(const QUrl&)> navigate;
    QList<QUrl> opened;
    QList<Visit> visits;

signals:
    void visited();

private:
    QNetworkAccessManager _http;
};
