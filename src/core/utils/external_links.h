#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class UrlOpener;

// The one door for addresses that leave the app (web pages, "Update now", legal pages, all
// of which come from the remote configuration). Only https addresses go to the browser;
// development builds also let http to this machine through, for the local reference
// server. Anything else is logged and dropped, so a tampered configuration cannot make the
// app launch another handler.
class ExternalLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application; reached through AppState")
public:
    ExternalLinks(UrlOpener& opener, bool developmentBuild, QObject* parent = nullptr);

    // True when `url` passed the policy and the opener took it.
    Q_INVOKABLE bool open(const QString& url);

    // The policy alone: whether `url` may leave the app.
    static bool isAllowed(const QUrl& url, bool developmentBuild);

private:
    UrlOpener& _opener;
    bool _developmentBuild;
};
