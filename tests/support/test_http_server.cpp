/*
 * Records each request, picks an answer by method and path, and writes it at once, after a delay
 * or not at all. Rules and the fallback are set by the test; handleRequest() reads them from the
 * event loop, so a test has to let that loop run for anything to be served. Fixed answers and
 * handlers share one rule list, searched in the order in which the rules were first added. The
 * recorded requests stay until clearRequests(), independent of the rules.
 */
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

TestHttpServer::Answer TestHttpServer::Answer::json(int status, const QJsonValue& value)
{
    Answer a;
    a.status = status;
    if (value.isObject())
        a.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        a.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // Scalars: encode inside an array and strip the brackets.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // The text "a" is encoded as ["a"], and dropping the first and last byte leaves "a" with
        // its quotes.
        a.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::text(int status, QByteArray body, QByteArray contentType)
{
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::empty(int status)
{
    Answer a;
    a.status = status;
    // Clears the default application/json, because respond() leaves the Content-Type header out
    // when this is empty.
    a.contentType.clear();
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::noAnswer()
{
    Answer a;
    a.never = true;
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::withHeader(QByteArray name, QByteArray value) const
{
    // Works on a copy, so calls can be chained and an answer kept by the test stays unchanged.
    Answer a = *this;
    a.headers.append({std::move(name), std::move(value)});
    return a;
}

TestHttpServer::Answer TestHttpServer::Answer::withDelay(int ms) const
{
    Answer a = *this;
    a.delayMs = ms;
    return a;
}

QByteArray TestHttpServer::Received::header(QByteArrayView name) const
{
    // When a header was sent more than once, the first one in arrival order is returned.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool TestHttpServer::Received::hasHeader(QByteArrayView name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QJsonValue TestHttpServer::Received::json() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Undefined keeps an empty or malformed body apart from a valid empty object.
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

bool TestHttpServer::Rule::matches(const QByteArray& m, const QString& p) const
{
    if (method != "*" && method != m)
        return false;
    if (path.endsWith(u'*'))
        return p.startsWith(QStringView(path).chopped(1));
    return p == path;
}

TestHttpServer::TestHttpServer(QObject* parent) : QAbstractHttpServer(parent)
{
    _fallback = Answer::json(404, QJsonObject{{"message", "no route"}, {"code", "NOT_FOUND"}});
    // Asking for port 0 makes the system pick a free one; a returned 0 means that listening
    // failed.
    _port = listen(QHostAddress::LocalHost, 0);
    if (_port == 0)
        throw std::runtime_error("test HTTP server: cannot listen on 127.0.0.1");
}

TestHttpServer::~TestHttpServer() = default;

QUrl TestHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port));
}

QUrl TestHttpServer::url(const QString& pathAndQuery) const
{
    // Joined as text so that a query in the argument stays a query; the argument therefore needs
    // its leading slash.
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void TestHttpServer::on(const QByteArray& method, const QString& path, Answer answer)
{
    // A fixed answer becomes a handler that returns a copy of it on every call.
    on(method, path, Handler([answer = std::move(answer)](const Received&) { return answer; }));
}

void TestHttpServer::on(const QByteArray& method, const QString& path, Handler handler)
{
    // Upper case, to equal the names methodName() gives; "*" is unaffected.
    const QByteArray m = method.toUpper();
    for (Rule& rule : _rules) {
        if (rule.method == m && rule.path == path) {
            rule.handler = std::move(handler);
            return;
        }
    }
    _rules.push_back(Rule{m, path, std::move(handler)});
}

void TestHttpServer::setFallback(Answer answer)
{
    _fallback = std::move(answer);
}

void TestHttpServer::clearRules()
{
    _rules.clear();
}

int TestHttpServer::count(const QString& path) const
{
    // Compares the exact path without its query; a trailing "*" has no special meaning here.
    return static_cast<int>(
        std::count_if(_received.cbegin(), _received.cend(), [&](const Received& r) { return r.path == path; }));
}

bool TestHttpServer::waitForRequests(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The server runs on this same event loop, so it has to be pumped while waiting. Requests
    // recorded before the call count too, and with enough of them the loop is not entered.
    while (_received.size() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return _received.size() >= n;
}

namespace {
// A method without a case of its own becomes UNKNOWN, which a "*" rule still matches.
QByteArray methodName(QHttpServerRequest::Method method)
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
} // namespace

bool TestHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Received received;
    received.method = methodName(request.method());
    received.url = request.url();
    received.path = request.url().path();
    received.query = request.query();
    received.headers = request.headers();
    received.body = request.body();
    // Recorded before the handler runs, so a handler that calls count() or last() already sees the
    // current request.
    _received.append(received);

    Answer answer = _fallback;
    for (const Rule& rule : _rules) {
        if (rule.matches(received.method, received.path)) {
            answer = rule.handler(received);
            break;
        }
    }
    // Emitted before the answer is written, so directly connected slots run while the client is
    // still waiting.
    emit requestReceived(received);

    // Answers leave at once instead of waiting for the client's acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    const bool head = received.method == "HEAD";
    if (answer.never) {
        // Keeping the responder alive leaves the request open without an answer.
        _held.push_back(std::move(responder));
    } else if (answer.delayMs > 0) {
        // The client may hang up during the delay; this pointer turns null if the socket is
        // deleted meanwhile.
        QPointer<QTcpSocket> alive(socket);
        auto* pending = responder.release();
        QTimer::singleShot(answer.delayMs, this, [this, alive, pending, answer, head] {
            // Takes ownership back first, so the responder is freed even when the connection is
            // gone and nothing is written.
            std::unique_ptr<QHttpServerResponder> owned(pending);
            if (alive && alive->state() == QAbstractSocket::ConnectedState)
                respond(*owned, answer, head);
        });
    } else {
        respond(*responder, answer, head);
    }
    // True also for held and delayed answers: it tells the base class that the request is taken,
    // so missingHandler() is not called.
    return true;
}

void TestHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Every request is handled above; nothing reaches here.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void TestHttpServer::respond(QHttpServerResponder& responder, const Answer& answer, bool head)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    QList<QPair<QByteArray, QByteArray>> headers = answer.headers;
    if (!answer.contentType.isEmpty())
        headers.append({"Content-Type", answer.contentType});
    // A HEAD answer carries no body; writing one would corrupt the next answer on the connection.
    const QByteArray body = head ? QByteArray() : answer.body;
    // Measured on the body actually sent, so the client can tell where this answer ends on a
    // connection that stays open.
    headers.append({"Content-Length", QByteArray::number(body.size())});
    for (const auto& [name, value] : headers)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}
