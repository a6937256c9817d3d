#pragma once

#include "http/gated_tcp_server.h"
#include "http/reply.h"

#include <QAbstractHttpServer>
#include <QFuture>
#include <QHttpServerRequest>
#include <functional>
#include <vector>

// One request as a handler sees it: the raw request, the path and the values of the
// `*` segments of the matched pattern. It lives only while the handler runs.
struct Call {
    const QHttpServerRequest& request;
    QString path;
    QStringList args;

    QByteArray header(const QByteArray& name) const { return request.value(name); }
    bool fromLoopback() const;
    // The Host header names this machine (127.0.0.1, localhost or [::1], any port): a page
    // that reached a loopback listener through a rebound DNS name carries its own name.
    bool addressedToLoopback() const;
};

using Handler = std::function<Reply(const Call&)>;
// A handler whose answer may come later (work off the event loop); it copies what it
// needs from the call before returning.
using DeferredHandler = std::function<QFuture<Reply>(const Call&)>;

// An HTTP listener with its own small router: exact segments and `*` wildcards, 404 and
// 405 in the caller's format, a body limit per route enforced before the body is read,
// one log line per request, and no exception ever escaping to the server.
class RouteServer final : public QAbstractHttpServer {
public:
    static constexpr qint64 defaultBodyLimit = 64 * 1024;

    // `name` labels log lines; `jsonErrors` picks the error body of unknown paths.
    RouteServer(QString name, bool jsonErrors, ConnectionLimits limits = {}, QObject* parent = nullptr);

    void route(const QByteArray& method, const QString& pattern, Handler handler, qint64 bodyLimit = defaultBodyLimit);
    void routeDeferred(const QByteArray& method, const QString& pattern, DeferredHandler handler,
                       qint64 bodyLimit = defaultBodyLimit);
    // Listens through a gate that applies the connection limits, over TLS when given an
    // identity; the port, 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port,
                   const std::optional<QSslConfiguration>& tls = std::nullopt);

    static QByteArray methodName(QHttpServerRequest::Method method);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        DeferredHandler handler;
        qint64 bodyLimit;
    };
    QString _name;
    bool _jsonErrors;
    ConnectionLimits _limits;
    std::vector<Route> _routes;

    const Route* find(const QByteArray& method, const QString& path, QStringList* args, bool* pathKnown) const;
    QFuture<Reply> answer(const QHttpServerRequest& request) const;
    qint64 bodyLimit(const QByteArray& method, const QString& path) const;
    Reply notFound() const;
    Reply refusal(int status) const;
};
