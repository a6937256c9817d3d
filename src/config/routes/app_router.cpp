/*
 * Turns requested locations into changes of the page stack. Go, push and the named variants end in
 * navigate, which reads the guard state, lets RouteResolver settle the final location, builds a
 * page and picks the row operation on _pages; changed follows once the rows are in place. Refresh
 * takes that path only when the current location no longer holds, while pop just removes the top
 * row.
 */
#include "config/routes/app_router.h"

#include "config/routes/route_table.h"
#include "core/utils/logging.h"

#include <QQmlEngine>
#include <QUrlQuery>

AppRouter::AppRouter(std::function<GuardState()> stateSource, QObject* parent)
    : QObject(parent), _pages(this), _state(std::move(stateSource))
{
    // The router starts at "/" like the platform's default location.
    navigate(QStringLiteral("/"), Mode::Go);
}

AppRouter& AppRouter::routes()
{
    // Without a state source the first "/" is resolved as signed out with no gate;
    // setStateSource() supplies the real one later.
    static AppRouter* router = new AppRouter({});
    return *router;
}

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine*)
{
    // The QML engine would otherwise own the object create() returns and delete it along with
    // itself, while C++ still uses routes().
    QQmlEngine::setObjectOwnership(&routes(), QQmlEngine::CppOwnership);
    return &routes();
}

QString AppRouter::location() const
{
    return stack().isEmpty() ? QStringLiteral("/") : stack().last().location;
}

AppRouter::Page AppRouter::pageFor(const RouteResolution& r)
{
    if (!r.ok())
        return Page{QStringLiteral("page-%1").arg(_nextKey++), QStringLiteral("error"), r.location, r.error, false};
    // Not null: resolve() succeeds only after byPath() matched this same path.
    const RouteDef* route = RouteTable::byPath(RouteResolver::pathOf(r.location));
    return Page{QStringLiteral("page-%1").arg(_nextKey++), route->name, r.location, {}, route->inShell};
}

void AppRouter::navigate(const QString& target, Mode mode)
{
    const GuardState state = _state ? _state() : GuardState{};
    const RouteResolution resolution = RouteResolver::resolve(target, state);
    if (!resolution.ok())
        qCWarning(lcUi).noquote() << "Router:" << resolution.error;
    Page page = pageFor(resolution);

    // The pages below the new one that stay as they are.
    const QList<Page>& shown = stack();
    // With three pages shown, Push keeps 3, Replace 2 and Go 0.
    qsizetype kept = mode == Mode::Go ? 0 : shown.size();
    if (mode == Mode::Replace && kept > 0)
        --kept;
    // Shell locations on top of the shell share its page: only its content changes.
    const Page* below =
        kept > 0 ? &shown.at(kept - 1) : (mode == Mode::Go && !shown.isEmpty() ? &shown.first() : nullptr);
    if (page.inShell && below && below->inShell) {
        // Reusing the key makes the branch below update the shell's row. With [/home, /servers],
        // Replace to /speed-test has kept 1, lowered to 0 here: row 0 is updated and /servers
        // removed.
        page.key = below->key;
        if (kept > 0)
            --kept;
    }
    if (kept < shown.size() && shown.at(kept).key == page.key) {
        _pages.update(int(kept), page);
        _pages.popTo(int(kept) + 1);
    } else if (kept == shown.size()) {
        _pages.push(page);
    } else {
        _pages.replaceFrom(int(kept), page);
    }
    Q_EMIT changed();
}

void AppRouter::go(const QString& location)
{
    navigate(location, Mode::Go);
}
void AppRouter::push(const QString& location)
{
    navigate(location, Mode::Push);
}

QString AppRouter::locationOf(const QString& name, const QVariantMap& query)
{
    QList<std::pair<QString, QString>> parameters;
    for (auto it = query.begin(); it != query.end(); ++it)
        parameters << std::pair{it.key(), it.value().toString()};
    // An unknown name becomes a location no route matches, which shows the error page.
    return RouteTable::locationOf(name, parameters).value_or(QStringLiteral("/") + name);
}

void AppRouter::pushNamed(const QString& name, const QVariantMap& query)
{
    push(locationOf(name, query));
}
void AppRouter::replaceNamed(const QString& name, const QVariantMap& query)
{
    navigate(locationOf(name, query), Mode::Replace);
}

void AppRouter::pop()
{
    if (_pages.count() <= 1) {
        qCWarning(lcUi) << "Router: nothing to pop";
        return;
    }
    // The page below comes back with the key and location it had.
    _pages.popTo(_pages.count() - 1);
    Q_EMIT changed();
}

void AppRouter::refresh()
{
    const GuardState state = _state ? _state() : GuardState{};
    const QString current = location();
    const RouteResolution resolution = RouteResolver::resolve(current, state);
    // Staying put also keeps the pages below, which go() would drop.
    if (resolution.ok() && resolution.location == current)
        return;
    // Going again would only rebuild the same kind of error page under a new key.
    if (!stack().isEmpty() && stack().last().name == QLatin1String("error") && !resolution.ok())
        return;
    // A session cleared at /home now resolves to /login, which becomes the only page.
    go(current);
}

QString AppRouter::queryParameter(const QString& key) const
{
    return queryParameterOf(location(), key);
}

QString AppRouter::queryParameterOf(const QString& location, const QString& key)
{
    const int q = location.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {};
    // For "/blocked?type=update" q is 8, so "type=update" is parsed; decoding undoes the
    // percent-encoding added by RouteTable::locationOf.
    return QUrlQuery(location.mid(q + 1)).queryItemValue(key, QUrl::FullyDecoded);
}
