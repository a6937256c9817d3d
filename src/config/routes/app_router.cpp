#include "config/routes/app_router.h"

#include "config/routes/route_table.h"
#include "core/utils/logging.h"

#include <QQmlEngine>
#include <QUrlQuery>

AppRouter::AppRouter(std::function<GuardState()> stateSource, QObject* parent)
    : QObject(parent), _state(std::move(stateSource))
{
    // The router starts at "/" like the platform's default location.
    navigate(QStringLiteral("/"), Mode::Go);
}

AppRouter& AppRouter::routes()
{
    static AppRouter* router = new AppRouter({});
    return *router;
}

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(&routes(), QQmlEngine::CppOwnership);
    return &routes();
}

QVariantList AppRouter::pages() const
{
    QVariantList list;
    for (const Page& p : _stack)
        list << QVariantMap{{"key", p.key},           {"name", p.name},
                            {"location", p.location}, {"path", RouteResolver::pathOf(p.location)},
                            {"error", p.error},       {"inShell", p.inShell}};
    return list;
}

QString AppRouter::location() const
{
    return _stack.isEmpty() ? QStringLiteral("/") : _stack.last().location;
}

AppRouter::Page AppRouter::pageFor(const RouteResolution& r)
{
    if (!r.ok())
        return Page{QStringLiteral("page-%1").arg(_nextKey++), QStringLiteral("error"), r.location, r.error, false};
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

    QList<Page> next = _stack;
    if (mode == Mode::Go)
        next.clear();
    else if (mode == Mode::Replace && !next.isEmpty())
        next.removeLast();
    // Shell locations on top of the shell share its page: only its content changes.
    const Page* below =
        next.isEmpty() ? (mode == Mode::Go && !_stack.isEmpty() ? &_stack.first() : nullptr) : &next.last();
    if (page.inShell && below && below->inShell) {
        page.key = below->key;
        if (!next.isEmpty())
            next.removeLast();
    }
    next << page;
    _stack = next;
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
    if (_stack.size() <= 1) {
        qCWarning(lcUi) << "Router: nothing to pop";
        return;
    }
    _stack.removeLast();
    Q_EMIT changed();
}

void AppRouter::refresh()
{
    const GuardState state = _state ? _state() : GuardState{};
    const QString current = location();
    const RouteResolution resolution = RouteResolver::resolve(current, state);
    if (resolution.ok() && resolution.location == current)
        return;
    if (!_stack.isEmpty() && _stack.last().name == QLatin1String("error") && !resolution.ok())
        return;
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
    return QUrlQuery(location.mid(q + 1)).queryItemValue(key, QUrl::FullyDecoded);
}
