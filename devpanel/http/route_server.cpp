/*
 * Routes HTTP requests to registered handlers and writes and logs their replies. A request passes
 * two stages: the gate made in listen() asks bodyLimit() how much body its route takes and
 * refusal() for the reply when it turns a request away, and a request let through reaches
 * handleRequest(), which gets its reply from answer(). Both stages look the route up with find(),
 * so the limit applied and the handler run come from the same table entry. Handlers registered
 * with route() are wrapped as deferred ones, which leaves one path for immediate and later
 * replies.
 */
#include "http/route_server.h"

#include "panel_log.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <exception>

namespace {
Reply internalError()
{
    return Reply::error(500, QStringLiteral("INTERNAL_ERROR"),
                        QStringLiteral("The server could not complete the request."));
}
} // namespace

bool Call::fromLoopback() const
{
    // This looks at the address of the connecting peer, not at anything the client wrote in the
    // request.
    return request.remoteAddress().isLoopback();
}

// The port is cut off before the name is compared, so "localhost:8787" and "LOCALHOST" both match.
// A request without a Host header yields an empty name and therefore false.
bool Call::addressedToLoopback() const
{
    QByteArray host = header("Host").trimmed().toLower();
    // An IPv6 literal has colons of its own, so its port can only be looked for after the closing
    // bracket: "[::1]:8787" gives rest ":8787" and host "[::1]", while "[::1]x" is refused.
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return false;
        const QByteArray rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        host = host.left(close + 1);
    } else if (const qsizetype colon = host.indexOf(':'); colon >= 0) {
        host = host.left(colon);
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

RouteServer::RouteServer(QString name, bool jsonErrors, ConnectionLimits limits, QObject* parent)
    : QAbstractHttpServer(parent), _name(std::move(name)), _jsonErrors(jsonErrors), _limits(limits)
{
}

void RouteServer::route(const QByteArray& method, const QString& pattern, Handler handler, qint64 bodyLimit)
{
    // The handler runs inside the wrapper, before a future exists, so what it throws reaches the
    // try block in answer() like an exception from a deferred handler's own call.
    routeDeferred(
        method, pattern,
        [handler = std::move(handler)](const Call& call) { return QtFuture::makeReadyFuture(handler(call)); },
        bodyLimit);
}

void RouteServer::routeDeferred(const QByteArray& method, const QString& pattern, DeferredHandler handler,
                                qint64 bodyLimit)
{
    // Empty parts are dropped here and again in find(), so leading, trailing and doubled slashes
    // make no difference to a match. Order of registration matters: among entries that fit, the
    // first one wins.
    _routes.push_back(Route{method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler), bodyLimit});
}

quint16 RouteServer::listen(const QHostAddress& address, quint16 port, const std::optional<QSslConfiguration>& tls)
{
    // Both callbacks read the routes when a request arrives, not now, so routes may still be added
    // after listen() returns. They capture this, and the gate is a child of this server.
    auto* gate = new GatedTcpServer(
        _limits, [this](const QByteArray& method, const QString& path) { return bodyLimit(method, path); },
        [this](int status) { return refusal(status); }, tls, this);
    // The gate listens before it is bound, so one that fails can be deleted without the server
    // having known it. With port 0 the system picks a free port, which is why the return value is
    // read back from the gate.
    if (!gate->listen(address, port)) {
        delete gate;
        return 0;
    }
    bind(gate);
    return gate->serverPort();
}

QByteArray RouteServer::methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

Reply RouteServer::notFound() const
{
    if (_jsonErrors)
        return Reply::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such endpoint."));
    return Reply::empty(404);
}

Reply RouteServer::refusal(int status) const
{
    // Without JSON errors a refusal is a bare status, as in notFound().
    if (!_jsonErrors)
        return Reply::empty(status);
    switch (status) {
    case 413:
        return Reply::error(413, QStringLiteral("PAYLOAD_TOO_LARGE"), QStringLiteral("The request body is too large."));
    case 431:
        return Reply::error(431, QStringLiteral("HEADERS_TOO_LARGE"),
                            QStringLiteral("The request headers are too large."));
    case 411:
        return Reply::error(411, QStringLiteral("LENGTH_REQUIRED"),
                            QStringLiteral("Send the body with a Content-Length."));
    case 503: {
        Reply busy = Reply::error(503, QStringLiteral("SERVICE_UNAVAILABLE"),
                                  QStringLiteral("The server is busy. Try again in a moment."));
        busy.header("Retry-After", "1");
        return busy;
    }
    default: return Reply::error(status, QStringLiteral("BAD_REQUEST"), QStringLiteral("The request is malformed."));
    }
}

// Returns the first entry that fits path and method, or null. pathKnown becomes true as soon as
// some entry fits the path, whatever its method; that is how answer() tells 405 from 404. args is
// written only on a full match. The pointer goes into _routes, so it must not be kept across a
// later registration.
const RouteServer::Route* RouteServer::find(const QByteArray& method, const QString& path, QStringList* args,
                                            bool* pathKnown) const
{
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    // HEAD is looked up as GET, so a GET route serves both.
    const QByteArray wanted = method == "HEAD" ? QByteArray("GET") : method;
    *pathKnown = false;
    for (const Route& route : _routes) {
        if (route.segments.size() != segments.size())
            continue;
        QStringList values;
        bool match = true;
        for (qsizetype i = 0; i < segments.size() && match; ++i) {
            if (route.segments[i] == u"*")
                values.append(segments[i]);
            else
                match = route.segments[i] == segments[i];
        }
        if (!match)
            continue;
        *pathKnown = true;
        if (route.method == wanted) {
            *args = values;
            return &route;
        }
    }
    return nullptr;
}

qint64 RouteServer::bodyLimit(const QByteArray& method, const QString& path) const
{
    QStringList args;
    bool pathKnown = false;
    const Route* route = find(method, path, &args, &pathKnown);
    // An unknown path gets the default of 65536 bytes instead of a refusal, so that answer() can
    // reply with 404 or 405.
    return route ? route->bodyLimit : defaultBodyLimit;
}

QFuture<Reply> RouteServer::answer(const QHttpServerRequest& request) const
{
    const QString path = request.url().path();
    QStringList args;
    bool pathKnown = false;
    const Route* route = find(methodName(request.method()), path, &args, &pathKnown);
    if (!route) {
        if (pathKnown && _jsonErrors)
            return QtFuture::makeReadyFuture(
                Reply::error(405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("Method not allowed here.")));
        return QtFuture::makeReadyFuture(pathKnown ? Reply::empty(405) : notFound());
    }
    try {
        // The Call is a temporary that refers to the request, so it ends with this statement even
        // when the returned future is still running.
        return route->handler(Call{request, path, args});
    } catch (const std::exception& error) {
        qCWarning(lcPanel).noquote() << "HTTP: handler failed on" << path << "-" << error.what();
    } catch (...) {
        qCWarning(lcPanel).noquote() << "HTTP: handler failed on" << path;
    }
    return QtFuture::makeReadyFuture(internalError());
}

bool RouteServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QElapsedTimer timer;
    timer.start();
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    // Path only: queries may carry reset tokens, codes or states.
    const QString line = QStringLiteral("HTTP: %1 %2 %3")
                             .arg(_name, QString::fromLatin1(methodName(request.method())), request.url().path());
    const QString from = request.remoteAddress().toString();
    // The reply may be sent after the client has gone, so the socket is held through a QPointer
    // and tested before the write. The log line is written either way. HEAD replies must carry no
    // body, hence !head.
    const auto send = [socket = QPointer<QTcpSocket>(socket), head, line, from, timer](const Reply& reply) {
        if (socket)
            socket->write(reply.toHttp(!head));
        qCInfo(lcPanel).noquote() << QStringLiteral("%1 -> %2 (%3 ms) from %4")
                                         .arg(line)
                                         .arg(reply.status)
                                         .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2)
                                         .arg(from);
    };
    QFuture<Reply> reply = answer(request);
    // A finished reply is sent at once. A later one is continued with this as context, which
    // brings the write back to the server's own thread, where its sockets live; a future that
    // fails is answered with 500.
    if (reply.isFinished())
        send(reply.result());
    else
        reply.then(this, send).onFailed(this, [send] { send(internalError()); });
    // True tells QAbstractHttpServer that the request is taken, also while its reply is still
    // pending.
    return true;
}

void RouteServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Every request is answered in handleRequest; this is only reached if that changes.
    socket->write(notFound().toHttp(request.method() != QHttpServerRequest::Method::Head));
}
