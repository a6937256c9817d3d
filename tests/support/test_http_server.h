#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// A real HTTP server on 127.0.0.1 with a port chosen by the system, for client tests.
// Answers are scripted per method and path; every request that arrives is recorded with
// its headers and body, so a test can check what the client actually sent.
//
//   TestHttpServer server;
//   server.on("GET", "/api/v1/me", TestHttpServer::Answer::json(200, QJsonObject{{"data", user}}));
//   server.on("POST", "/api/v1/auth/*", [](const TestHttpServer::Received& r) { ... return answer; });
//   client.get(server.url("/api/v1/me"));
//   QCOMPARE(server.last().header("authorization"), "Bearer t");
class TestHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // What the server sends back for one request.
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Headers headers;
        int delayMs = 0;    // answer after this many milliseconds of event-loop time
        bool never = false; // hold the request open and never answer (time-out tests)

        static Answer json(int status, const QJsonValue& value);
        static Answer text(int status, QByteArray body, QByteArray contentType = "text/plain");
        static Answer empty(int status);
        static Answer noAnswer();
        Answer withHeader(QByteArray name, QByteArray value) const;
        Answer withDelay(int ms) const;
    };

    // One request as it arrived.
    struct Received {
        QByteArray method; // upper case
        QUrl url;
        QString path;
        QUrlQuery query;
        Headers headers; // as sent, names as the client wrote them
        QByteArray body;

        // Case-insensitive header lookup; empty when absent.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
        QJsonValue json() const; // the body decoded as JSON (undefined when it is not)
    };

    using Handler = std::function<Answer(const Received&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const { return _port; }
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    // The base address joined with a path ("/api/v1/me" or "/x?y=1").
    QUrl url(const QString& pathAndQuery) const;

    // Scripts the answer for `method` ("GET", … or "*" for any) and `path`. A path ending in
    // "*" matches every path that starts with what comes before it. A later rule for the
    // same method and path replaces an earlier one; otherwise the first match wins.
    void on(const QByteArray& method, const QString& path, Answer answer);
    void on(const QByteArray& method, const QString& path, Handler handler);
    // The answer when no rule matches (404 with a JSON error body by default).
    void setFallback(Answer answer);
    void clearRules();

    const QList<Received>& requests() const { return _received; }
    Received last() const { return _received.isEmpty() ? Received{} : _received.last(); }
    int count(const QString& path) const;
    void clearRequests() { _received.clear(); }

    // Waits (event loop, at most timeoutMs) until at least n requests have arrived.
    bool waitForRequests(int n, int timeoutMs = 5000);

signals:
    void requestReceived(const TestHttpServer::Received& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Rule {
        QByteArray method;
        QString path;
        Handler handler;
        bool matches(const QByteArray& m, const QString& p) const;
    };
    void respond(QHttpServerResponder& responder, const Answer& answer, bool head);

    quint16 _port = 0;
    std::vector<Rule> _rules;
    Answer _fallback;
    QList<Received> _received;
    // Requests held open on purpose; dropped with the server.
    std::vector<std::unique_ptr<QHttpServerResponder>> _held;
};
