#include "http/route_server.h"

#include "panel_log.h"

#include <QElapsedTimer>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <exception>

bool Call::fromLoopback() const
{
    return request.remoteAddress().isLoopback();
}

RouteServer::RouteServer(QString name, bool jsonErrors, QObject* parent)
    : QAbstractHttpServer(parent)
    , _name(std::move(name))
    , _jsonErrors(jsonErrors)
{
}

void RouteServer::route(const QByteArray& method, const QString& pattern, Handler handler)
{
    _routes.push_back(Route { method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler) });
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

Reply RouteServer::dispatch(const QHttpServerRequest& request) const
{
    const QString path = request.url().path();
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    QByteArray method = methodName(request.method());
    if (method == "HEAD")
        method = "GET";
    bool pathKnown = false;
    for (const Route& route : _routes) {
        if (route.segments.size() != segments.size())
            continue;
        QStringList args;
        bool match = true;
        for (qsizetype i = 0; i < segments.size() && match; ++i) {
            if (route.segments[i] == u"*")
                args.append(segments[i]);
            else
                match = route.segments[i] == segments[i];
        }
        if (!match)
            continue;
        pathKnown = true;
        if (route.method != method)
            continue;
        try {
            return route.handler(Call { request, path, args });
        } catch (const std::exception& error) {
            qCWarning(lcPanel).noquote() << "HTTP: handler failed on" << path << "-" << error.what();
        } catch (...) {
            qCWarning(lcPanel).noquote() << "HTTP: handler failed on" << path;
        }
        return Reply::error(500, QStringLiteral("INTERNAL_ERROR"), QStringLiteral("The server could not complete the request."));
    }
    if (pathKnown) {
        if (_jsonErrors)
            return Reply::error(405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("Method not allowed here."));
        return Reply::empty(405);
    }
    return notFound();
}

bool RouteServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QElapsedTimer timer;
    timer.start();
    const Reply reply = dispatch(request);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    if (!reply.contentType.isEmpty())
        responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    if (request.method() == QHttpServerRequest::Method::Head)
        responder.writeBody(QByteArray());
    else
        responder.writeBody(reply.body);
    // Path only: queries may carry reset tokens, codes or states.
    qCInfo(lcPanel).noquote() << QStringLiteral("HTTP: %1 %2 %3 -> %4 (%5 ms) from %6")
                                     .arg(_name, QString::fromLatin1(methodName(request.method())),
                                         request.url().path())
                                     .arg(reply.status)
                                     .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 2)
                                     .arg(request.remoteAddress().toString());
    return true;
}

void RouteServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Every request is answered in handleRequest; this is only reached if that changes.
    const Reply reply = notFound();
    makeResponder(request, socket).write(reply.body, reply.contentType,
        static_cast<QHttpServerResponder::StatusCode>(reply.status));
}
