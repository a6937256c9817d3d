#pragma once

#include "http/reply.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <functional>
#include <vector>

// One request as a handler sees it: the raw request, the path and the values of the
// `*` segments of the matched pattern.
struct Call {
    const QHttpServerRequest& request;
    QString path;
    QStringList args;

    QByteArray header(const QByteArray& name) const { return request.value(name); }
    bool fromLoopback() const;
};

using Handler = std::function<Reply(const Call&)>;

// An HTTP listener with its own small router: exact segments and `*` wildcards, 404 and
// 405 in the caller's format, one log line per request, and no exception ever escaping
// to the server.
class RouteServer final : public QAbstractHttpServer {
public:
    // `name` labels log lines; `jsonErrors` picks the error body of unknown paths.
    RouteServer(QString name, bool jsonErrors, QObject* parent = nullptr);

    void route(const QByteArray& method, const QString& pattern, Handler handler);
    // The answer a request gets, without any socket: used by the server and by tests.
    Reply dispatch(const QHttpServerRequest& request) const;

    static QByteArray methodName(QHttpServerRequest::Method method);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    QString _name;
    bool _jsonErrors;
    std::vector<Route> _routes;

    Reply notFound() const;
};
