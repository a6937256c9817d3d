#pragma once

#include "config/routes/navigation_guard.h"
#include "config/routes/page_stack_model.h"
#include "config/routes/route_resolution.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The application's router: a stack of pages, each a location the guard let through.
// The three shell locations share one page (the shell) and replace only its content.
// The stack is also a list model (`pages`) that a view follows row by row.
// Every navigation and every refresh passes the guard; a location no route matches, a
// redirect loop or more than five redirects end on the error page.
class AppRouter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
    Q_PROPERTY(PageStackModel* pages READ pages CONSTANT)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
public:
    using Page = RoutedPage;

    static AppRouter& routes();
    static AppRouter* create(QQmlEngine*, QJSEngine*);

    // `stateSource` is what the guard reads (none: signed out, no gate). Not default
    // constructible on purpose: QML then takes the one router from create().
    explicit AppRouter(std::function<GuardState()> stateSource, QObject* parent = nullptr);

    // What the guard reads; set once by the root component (tests set their own).
    void setStateSource(std::function<GuardState()> source) { _state = std::move(source); }

    PageStackModel* pages() { return &_pages; }
    const QList<Page>& stack() const { return _pages.pages(); }
    QString location() const;
    QString path() const { return RouteResolver::pathOf(location()); }
    bool canPop() const { return _pages.count() > 1; }

    Q_INVOKABLE void go(const QString& location);
    Q_INVOKABLE void push(const QString& location);
    Q_INVOKABLE void pushNamed(const QString& name, const QVariantMap& query = {});
    Q_INVOKABLE void replaceNamed(const QString& name, const QVariantMap& query = {});
    Q_INVOKABLE void pop();
    // Runs the guard again for the current location (the session or configuration changed).
    Q_INVOKABLE void refresh();
    // The query parameter `key` of the current location ("" when absent).
    Q_INVOKABLE QString queryParameter(const QString& key) const;
    // The query parameter `key` of `location` ("" when absent).
    Q_INVOKABLE static QString queryParameterOf(const QString& location, const QString& key);

signals:
    void changed();

private:
    enum class Mode { Go, Push, Replace };
    void navigate(const QString& location, Mode mode);
    Page pageFor(const RouteResolution& resolution);
    static QString locationOf(const QString& name, const QVariantMap& query);

    PageStackModel _pages;
    std::function<GuardState()> _state;
    int _nextKey = 1;
};
