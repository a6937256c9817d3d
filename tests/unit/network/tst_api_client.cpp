// ApiClient against a real HTTP server on 127.0.0.1: what goes on the wire, which answers
// count as success, the failures built from error answers and transport errors, and when
// an error toast is shown.
#include "core/app/app_services.h"
#include "core/network/api_client.h"
#include "core/network/error_mapping.h"
#include "core/network/interceptor/request_id_interceptor.h"
#include "support/api_test_client.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

// Lets the type be a column of a test data table: addColumn and QFETCH find it through Qt's
// meta-type system. It has to stand outside the class and before the first use.
Q_DECLARE_METATYPE(Failure::FieldErrors)

class TestApiClient : public QObject {
    Q_OBJECT
    // Where the client's failures are toasted.
    AppServices _services;

    // Returned by value, so a test can change one limit or the base address without touching
    // another test. Two seconds is ample on the loopback interface and still ends a test that
    // would otherwise hang. The answer size limit stays at its default.
    static ApiClient::Settings settingsFor(const TestHttpServer& server)
    {
        ApiClient::Settings settings;
        settings.baseUrl = server.baseUrl();
        settings.connectTimeout = 2000ms;
        settings.sendTimeout = 2000ms;
        settings.receiveTimeout = 2000ms;
        return settings;
    }

    // The client without the auth step: these tests are about transport and mapping.
    static ApiClient::Interceptors idOnly()
    {
        // The list owns its interceptors through unique pointers and cannot be copied, so each
        // client gets a freshly built one.
        ApiClient::Interceptors interceptors;
        interceptors.push_back(std::make_unique<RequestIdInterceptor>());
        return interceptors;
    }

private slots:
    void errorAnswersBecomeApiFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<Failure::FieldErrors>("errors");
        QTest::addColumn<bool>("toast");

        const QByteArray json = "application/json";
        const QByteArray reason = R"({"message":"Nope","code":"SOME_CODE"})";
        // The status alone rules out the toast here: the request is not silent, and the same body
        // with 403 or 500 does raise one.
        QTest::newRow("401 never toasts") << 401 << reason << json << false << "Nope"
                                          << "SOME_CODE" << Failure::FieldErrors{} << false;
        QTest::newRow("401 silent") << 401 << reason << json << true << "Nope"
                                    << "SOME_CODE" << Failure::FieldErrors{} << false;
        QTest::newRow("403 toasts") << 403 << reason << json << false << "Nope"
                                    << "SOME_CODE" << Failure::FieldErrors{} << true;
        QTest::newRow("403 silent") << 403 << reason << json << true << "Nope"
                                    << "SOME_CODE" << Failure::FieldErrors{} << false;
        QTest::newRow("500 toasts") << 500 << reason << json << false << "Nope"
                                    << "SOME_CODE" << Failure::FieldErrors{} << true;
        QTest::newRow("500 silent") << 500 << reason << json << true << "Nope"
                                    << "SOME_CODE" << Failure::FieldErrors{} << false;
        QTest::newRow("text body") << 502 << QByteArray("Bad gateway upstream") << QByteArray("text/plain") << false
                                   << "Bad gateway upstream"
                                   << "" << Failure::FieldErrors{} << true;
        // A body that claims to be JSON but cannot be parsed is treated as plain text, so the raw
        // bytes become the message.
        QTest::newRow("JSON declared but broken") << 500 << QByteArray("{oops") << json << true << "{oops"
                                                  << "" << Failure::FieldErrors{} << false;
        // With nothing to read a message from, the fixed text is used and the code stays empty.
        QTest::newRow("empty body") << 500 << QByteArray() << QByteArray() << false << "Request failed"
                                    << "" << Failure::FieldErrors{} << true;
        // An explicit null counts as absent for both members; it does not turn into the text
        // "null".
        QTest::newRow("null message and code")
            << 422 << QByteArray(R"({"message":null,"code":null})") << json << true << "Request failed"
            << "" << Failure::FieldErrors{} << false;
        QTest::newRow("object without message")
            << 400 << QByteArray(R"({"detail":"x"})") << json << true << "Request failed"
            << "" << Failure::FieldErrors{} << false;
        // Numbers are turned into text instead of being dropped: 42 becomes "42" and 7.5 becomes
        // "7.5".
        QTest::newRow("non-text message and code")
            << 409 << QByteArray(R"({"message":42,"code":7.5})") << json << true << "42"
            << "7.5" << Failure::FieldErrors{} << false;
        // A single text is wrapped into a list of one, so a field's errors have the same shape
        // whether the server sends one or several.
        QTest::newRow("errors: single text")
            << 422 << QByteArray(R"({"message":"Invalid","errors":{"email":"taken"}})") << json << true << "Invalid"
            << "" << Failure::FieldErrors{{"email", {"taken"}}} << false;
        // List items become text one by one: 1 gives "1" and true gives "true". Unlike a null
        // message, a null field is kept as "null", and an object is kept as compact JSON.
        QTest::newRow("errors: lists and odd values")
            << 422
            << QByteArray(R"({"message":"Invalid","errors":{"password":["short",1,true],"name":null,"age":{"min":1}}})")
            << json << true << "Invalid"
            << ""
            << Failure::FieldErrors{{"password", {"short", "1", "true"}}, {"name", {"null"}}, {"age", {R"({"min":1})"}}}
            << false;
        QTest::newRow("errors: the answer's order, escaped names, a repeated field")
            << 422
            << QByteArray("{\"errors\":{\"zip\":[\"bad\"],\"a\\u0062c\":\"x\",\"zip\":[\"worse\"],\"{[,\":1},"
                          "\"message\":\"Invalid\"}")
            << json << true << "Invalid"
            << "" << Failure::FieldErrors{{"zip", {"worse"}}, {"abc", {"x"}}, {"{[,", {"1"}}} << false;
        // An array has no field names to file its texts under, so the list stays empty while the
        // message is still used.
        QTest::newRow("errors: array gives none")
            << 422 << QByteArray(R"({"message":"Invalid","errors":["a","b"]})") << json << true << "Invalid"
            << "" << Failure::FieldErrors{} << false;
        // Valid JSON, but not an object, so there is no message member to look up and the fixed
        // text is used.
        QTest::newRow("JSON array body") << 500 << QByteArray(R"([1,2])") << json << true << "Request failed"
                                         << "" << Failure::FieldErrors{} << false;
    }

    void errorAnswersBecomeApiFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(Failure::FieldErrors, errors);
        QFETCH(bool, toast);

        TestHttpServer server;
        server.on("*", "/api/v1/thing", Answer::text(status, body, contentType));
        ApiClient client(settingsFor(server), idOnly());
        ToastRecorder toasts;

        const RequestOptions options = silent ? RequestOptions::silent() : RequestOptions();
        // GET, POST, PATCH and DELETE have to treat an error answer alike. HEAD is left out
        // because its answer carries no body to take the message from.
        for (int method = 0; method < 4; ++method) {
            const QString path = QStringLiteral("/api/v1/thing");
            // Only the chosen branch of the conditional is evaluated, so each turn sends exactly
            // one request.
            const ApiOutcome outcome = awaitOutcome(method == 0       ? client.get(path, {}, options)
                                                        : method == 1 ? client.post(path, QJsonObject{}, options)
                                                        : method == 2 ? client.patch(path, QJsonObject{}, options)
                                                                      : client.del(path, options));
            QVERIFY(outcome.failure);
            QVERIFY(outcome.thrownAsApiFailure);
            QCOMPARE(*outcome.failure, Failure(ApiFailure(status, message, code, errors)));
        }
        // One toast for each of the four requests, or none at all: a 403 that is not silent gives
        // 4, a silent one 0.
        QCOMPARE(toasts.toasts.size(), toast ? 4 : 0);
        if (toast) {
            const ToastRecord& shown = toasts.toasts.first();
            QCOMPARE(shown.kind, ToastRecord::Kind::Error);
            QCOMPARE(shown.title, QStringLiteral("Request failed (%1)").arg(status));
            QCOMPARE(shown.text, message);
            QCOMPARE(shown.iconColorRole, QStringLiteral("danger"));
        }
    }

    void successAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QJsonValue>("data");

        const QByteArray json = "application/json";
        QTest::newRow("200 object") << QByteArray("GET") << 200 << QByteArray(R"({"data":{"id":"a"}})") << json
                                    << QJsonValue(QJsonObject{{"data", QJsonObject{{"id", "a"}}}});
        QTest::newRow("201 array") << QByteArray("POST") << 201 << QByteArray(R"([1,"x"])") << json
                                   << QJsonValue(QJsonArray{1, "x"});
        // The media type is recognised by its +json ending, and the charset parameter after it
        // must not get in the way.
        QTest::newRow("problem+json with charset")
            << QByteArray("PATCH") << 200 << QByteArray(R"({"a":1})")
            << QByteArray("application/problem+json; charset=utf-8") << QJsonValue(QJsonObject{{"a", 1}});
        // A bare true is valid JSON although it is neither an object nor an array, so it has to
        // arrive as a boolean.
        QTest::newRow("JSON scalar") << QByteArray("GET") << 200 << QByteArray("true") << json << QJsonValue(true);
        // The declared type decides, not the look of the body: the same bytes that give an object
        // above stay a string here.
        QTest::newRow("text stays text") << QByteArray("GET") << 200 << QByteArray(R"({"a":1})")
                                         << QByteArray("text/plain") << QJsonValue(QStringLiteral(R"({"a":1})"));
        // A default QJsonValue is null, which is what an answer without a body gives.
        QTest::newRow("204 empty") << QByteArray("DELETE") << 204 << QByteArray() << QByteArray() << QJsonValue();
        QTest::newRow("299") << QByteArray("GET") << 299 << QByteArray() << QByteArray() << QJsonValue();
        // Counts as success although it is outside the 2xx range. It is the normal answer to a
        // conditional request, and the caller has to see the status to know that its stored copy
        // is still good.
        QTest::newRow("304 not modified") << QByteArray("GET") << 304 << QByteArray() << QByteArray() << QJsonValue();
        // HTTP sends no body in answer to HEAD, so the data is null even though the headers
        // announce JSON.
        QTest::newRow("HEAD") << QByteArray("HEAD") << 200 << QByteArray(R"({"a":1})") << json << QJsonValue();
    }

    void successAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QJsonValue, data);

        TestHttpServer server;
        // The header is set as "ETag" and looked up below as "etag": header names are
        // case-insensitive.
        server.on(method, "/x", Answer::text(status, body, contentType).withHeader("ETag", "\"v1\""));
        ApiClient client(settingsFor(server), idOnly());
        ToastRecorder toasts;

        // One branch runs and creates one task. A task can be moved but not copied, which is why
        // it is handed on with std::move below.
        QCoro::Task<ApiAnswer> request = method == "GET" ? client.get("/x")
            : method == "POST"                           ? client.post("/x")
            : method == "PATCH"                          ? client.patch("/x")
            : method == "DELETE"                         ? client.del("/x")
                                                         : client.head("/x");
        const ApiOutcome outcome = awaitOutcome(std::move(request));
        QVERIFY2(outcome.answer, outcome.failure ? qPrintable(outcome.failure->describe()) : "");
        QCOMPARE(outcome.answer->statusCode, status);
        QCOMPARE(outcome.answer->data, data);
        QCOMPARE(outcome.answer->headers.value("etag"), QByteArray("\"v1\""));
        QCOMPARE(server.last().method, method);
        QVERIFY(toasts.toasts.isEmpty());
    }

    void requestsCarryHeadersBodyAndQuery()
    {
        TestHttpServer server;
        server.on("*", "/api/v1/*", Answer::json(200, QJsonObject{}));
        ApiClient client(settingsFor(server), idOnly());

        // The value of q is made of characters that mean something in a query. An unescaped
        // ampersand would cut it off after "a+b ", and an unescaped plus could be read as a space,
        // so the server has to get back exactly the same text.
        QVERIFY(awaitOutcome(client.get("/api/v1/servers", {{"protocol", "wireguard"}, {"q", "a+b &c=d/é"}},
                                        RequestOptions::conditional("W/\"etag-1\"")))
                    .answer);
        TestHttpServer::Received get = server.last();
        QCOMPARE(get.query.queryItemValue("protocol"), QStringLiteral("wireguard"));
        QCOMPARE(get.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("a+b &c=d/é"));
        QCOMPARE(get.header("Accept"), QByteArray("application/json"));
        QCOMPARE(get.header("If-None-Match"), QByteArray("W/\"etag-1\""));
        // Headers that depend on options or on a body must be absent when there is neither: this
        // GET has no idempotency key and sends nothing that needs a content type.
        QVERIFY(!get.hasHeader("Idempotency-Key"));
        QVERIFY(!get.hasHeader("Content-Type"));

        QVERIFY(
            awaitOutcome(client.post("/api/v1/vpn/tunnel", QJsonObject{{"serverId", "s1"}, {"protocol", "wireguard"}},
                                     RequestOptions::idempotent("key-1")))
                .answer);
        TestHttpServer::Received post = server.last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(post.header("Idempotency-Key"), QByteArray("key-1"));
        QCOMPARE(post.json(), QJsonValue(QJsonObject{{"serverId", "s1"}, {"protocol", "wireguard"}}));
        // The silent flag travels with the request, never on the wire.
        for (const auto& [name, value] : post.headers)
            QVERIFY2(!name.contains("silent") && !value.contains("silent"), name.constData());

        // PATCH carries its body the same way as POST; no options are given here, so the defaults
        // apply.
        QVERIFY(awaitOutcome(client.patch("/api/v1/me", QJsonObject{{"name", "N"}})).answer);
        QCOMPARE(server.last().method, QByteArray("PATCH"));
        QCOMPARE(server.last().json(), QJsonValue(QJsonObject{{"name", "N"}}));
    }

    void addressesAreJoinedToTheBase_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("arrivesAt");

        QTest::newRow("plain") << ""
                               << "/api/v1/me"
                               << "/api/v1/me";
        // Both the base and the path bring a slash at the joint, and exactly one may remain:
        // "/prefix/" and "/api/v1/me" give "/prefix/api/v1/me", not a double slash and not a path
        // that has lost its prefix.
        QTest::newRow("base with a path") << "/prefix/"
                                          << "/api/v1/me"
                                          << "/prefix/api/v1/me";
        QTest::newRow("path without slash") << ""
                                            << "api/v1/me"
                                            << "/api/v1/me";
        // A path that reads as "//host/…" still goes to the API's origin.
        QTest::newRow("no origin switch") << ""
                                          << "//elsewhere.invalid/api/v1/me"
                                          << "/elsewhere.invalid/api/v1/me";
    }

    void addressesAreJoinedToTheBase()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, path);
        QFETCH(QString, arrivesAt);

        TestHttpServer server;
        // Each path gets an answer, so a wrongly joined address shows up in the path comparison at
        // the end and not as a 404.
        server.setFallback(Answer::json(200, QJsonObject{}));
        ApiClient::Settings settings = settingsFor(server);
        settings.baseUrl = server.url(basePath);
        ApiClient client(settings, idOnly());
        const ApiOutcome outcome = awaitOutcome(client.get(path));
        // An answer can only have come from this server, so this also proves that the host was not
        // taken from the path.
        QVERIFY2(outcome.answer, outcome.failure ? qPrintable(outcome.failure->describe()) : "");
        QCOMPARE(server.last().url.path(), arrivesAt);
    }

    void absoluteAddressesAreUsedUnchanged()
    {
        // Two servers tell the origins apart: the client's base is api, and the full address
        // points to outside. The request counts at the end show that only the second one was
        // contacted.
        TestHttpServer api;
        TestHttpServer outside;
        outside.on("GET", "/json", Answer::json(200, QJsonObject{{"ip", "192.0.2.1"}}));
        ApiClient client(settingsFor(api), idOnly());
        const ApiOutcome outcome = awaitOutcome(client.get(outside.url("/json").toString()));
        QVERIFY(outcome.answer);
        QCOMPARE(outcome.answer->data.toObject().value("ip").toString(), QStringLiteral("192.0.2.1"));
        QCOMPARE(outside.requests().size(), 1);
        QVERIFY(api.requests().isEmpty());
    }

    void requestIds()
    {
        TestHttpServer server;
        server.setFallback(Answer::json(200, QJsonObject{}));
        ApiClient client(settingsFor(server), idOnly());
        // The anchors matter: the whole value must be 32 lower-case hex digits, not merely contain
        // them.
        const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));

        QVERIFY(awaitOutcome(client.get("/a")).answer);
        QVERIFY(awaitOutcome(client.get("/b")).answer);
        // An id set by the caller wins; the interceptor fills the header only when it is missing.
        RequestOptions own;
        own.headers.set("X-Request-Id", "caller-chosen");
        QVERIFY(awaitOutcome(client.get("/c", {}, own)).answer);

        // Each request was awaited before the next was sent, so positions 0, 1 and 2 are certainly
        // /a, /b and /c.
        const QByteArray first = server.requests().at(0).header("X-Request-Id");
        const QByteArray second = server.requests().at(1).header("X-Request-Id");
        QVERIFY2(hex32.match(QString::fromLatin1(first)).hasMatch(), first.constData());
        QVERIFY2(hex32.match(QString::fromLatin1(second)).hasMatch(), second.constData());
        QVERIFY(first != second);
        QCOMPARE(server.requests().at(2).header("X-Request-Id"), QByteArray("caller-chosen"));
    }

    void generatedIdsUseEveryDigit()
    {
        // A generator that drops or biases digits shows up in a few thousand draws.
        QSet<QChar> seen;
        QSet<QString> ids;
        // 2000 ids of 32 digits make 64,000 draws, so one of the 16 digits staying away by chance
        // is practically impossible.
        for (int i = 0; i < 2000; ++i) {
            const QString id = RequestIdInterceptor::_generate();
            QCOMPARE(id.size(), 32);
            for (QChar c : id)
                seen.insert(c);
            ids.insert(id);
        }
        QCOMPARE(seen.size(), 16);
        // The set drops duplicates, so a full 2000 means that no id came up twice.
        QCOMPARE(ids.size(), 2000);
    }

    void timeOutsGiveNetworkFailureWithoutToast()
    {
        TestHttpServer server;
        server.on("*", "/hang", Answer::noAnswer());
        server.on("GET", "/slow-body", Answer::json(200, QJsonObject{}).withDelay(2000));
        ApiClient::Settings settings = settingsFor(server);
        // Far below the 2000 ms delay of /slow-body, so both addresses run into this limit and not
        // into a late answer.
        settings.receiveTimeout = 150ms;
        ApiClient client(settings, idOnly());
        ToastRecorder toasts;

        for (const char* path : {"/hang", "/slow-body"}) {
            const ApiOutcome outcome = awaitOutcome(client.get(path));
            QVERIFY(outcome.failure);
            QCOMPARE(*outcome.failure, Failure(NetworkFailure("Request timeout, please try again.")));
        }
        // A per-request limit overrides the client's.
        RequestOptions quick;
        quick.receiveTimeout = 50ms;
        // This client would wait 2000 ms by itself; the 50 ms come only from the options of this
        // one request.
        ApiClient patient(settingsFor(server), idOnly());
        const ApiOutcome outcome = awaitOutcome(patient.head("/hang", quick));
        QVERIFY(outcome.failure && outcome.failure->isNetwork());
        QVERIFY(toasts.toasts.isEmpty());
    }

    void connectTimeOut()
    {
        // A listening socket whose accept queue is full drops further connection attempts,
        // so the client's connect never completes.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
        // On Linux even a backlog of 0 leaves room for a connection, so the fillers below have to
        // take that room before the client tries.
        QVERIFY(::listen(listener, 0) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        QList<QTcpSocket*> fillers;
        for (int i = 0; i < 3; ++i) {
            auto* filler = new QTcpSocket(this);
            filler->connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
            // The result is ignored on purpose: once the queue is full the remaining fillers
            // cannot connect. The three waits add at most 600 ms.
            filler->waitForConnected(200);
            fillers.append(filler);
        }

        ApiClient::Settings settings;
        settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));
        // Only the connect limit is shortened; the others keep their defaults, so it is the one
        // expected to end the request.
        settings.connectTimeout = 150ms;
        ApiClient client(settings, idOnly());
        ToastRecorder toasts;
        const ApiOutcome outcome = awaitOutcome(client.get("/api/v1/me"));
        // Released before the checks, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would skip the clean-up.
        qDeleteAll(fillers);
        ::close(listener);
        QVERIFY(outcome.failure);
        // The same failure as for a missing answer: callers cannot tell from it which of the two
        // limits ran out.
        QCOMPARE(*outcome.failure, Failure(NetworkFailure("Request timeout, please try again.")));
        QVERIFY(toasts.toasts.isEmpty());
    }

    void connectionErrorsGiveUnknownFailure()
    {
        // Listening on port 0 reserves a free port, and closing it again leaves a number where
        // nobody listens, so the connection is refused right away instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();

        ApiClient::Settings settings;
        settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        ApiClient client(settings, idOnly());
        ToastRecorder toasts;
        const ApiOutcome outcome = awaitOutcome(client.get("/api/v1/me"));
        QVERIFY(outcome.failure);
        // No status was received, so this must not look like an error answer from the API; it is
        // also a different failure from a time-out.
        QVERIFY(!outcome.thrownAsApiFailure);
        QCOMPARE(*outcome.failure,
                 Failure(UnknownFailure("Something went wrong. Please check your internet connection.")));
        QVERIFY(toasts.toasts.isEmpty());
    }

    void redirects()
    {
        TestHttpServer server;
        // The location is relative and therefore has to be resolved against the address of the
        // request that was redirected.
        server.on("*", "/old", Answer::empty(301).withHeader("Location", "/new"));
        server.on("*", "/new", Answer::json(200, QJsonObject{{"moved", true}}));
        ApiClient client(settingsFor(server), idOnly());
        ToastRecorder toasts;

        const ApiOutcome followed = awaitOutcome(client.get("/old"));
        QVERIFY(followed.answer);
        QCOMPARE(followed.answer->data.toObject().value("moved").toBool(), true);

        // Not followed: the redirect answer is an error answer like any other status.
        RequestOptions noRedirects;
        noRedirects.followRedirects = false;
        // Forgets the two requests of the followed redirect, so the count of 1 below proves that
        // /new was not asked this time.
        server.clearRequests();
        const ApiOutcome stopped = awaitOutcome(client.head("/old", noRedirects));
        QVERIFY(stopped.failure);
        QCOMPARE(stopped.failure->statusCode(), 301);
        QCOMPARE(server.requests().size(), 1);
        // The one toast belongs to the stopped request, which was not silent; the followed
        // redirect raised none.
        QCOMPARE(toasts.toasts.size(), 1);
    }

    // An answer past the limit ends the request as soon as the limit is known to be passed,
    // declared or not, with a failure of its own and no toast; one at the limit arrives.
    void answersAreBoundedInSize_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("declared");
        // Taken from the default settings, which settingsFor leaves unchanged, so the rows move
        // along when the limit does. The border itself is tested: the limit passes and one byte
        // more fails.
        const qint64 limit = ApiClient::Settings().maxAnswerBytes;
        QTest::newRow("at the limit") << 200 << limit << true;
        QTest::newRow("declared past the limit") << 200 << limit + 1 << true;
        QTest::newRow("error answer past the limit") << 500 << limit + 1 << true;
        QTest::newRow("streamed past the limit") << 200 << limit + 1 << false;
    }
    void answersAreBoundedInSize()
    {
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(bool, declared);

        TestHttpServer server;
        server.on("GET", "/big", Answer::text(status, QByteArray(size, 'x')));
        // Streamed: no length ahead, and the connection stays open after the bytes, so only
        // the limit can end the request before its time-out.
        QTcpServer streamer;
        QVERIFY(streamer.listen(QHostAddress::LocalHost, 0));
        // Answers as soon as a client connects, without reading the request. The socket is a child
        // of the streamer and is freed with it, and size is captured by value.
        connect(&streamer, &QTcpServer::newConnection, &streamer, [&streamer, size] {
            QTcpSocket* socket = streamer.nextPendingConnection();
            // Without a Content-Length the body ends only when the connection closes, so the
            // client cannot know the size ahead and has to count the bytes as they arrive.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(size, 'x'));
        });
        ApiClient::Settings settings = settingsFor(server);
        if (!declared)
            settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(streamer.serverPort()));
        // Long enough that a large answer is not cut off by time. If the size check did not work,
        // the streamed row would end in a time-out failure, which the comparison below tells
        // apart.
        settings.receiveTimeout = 30s;
        ApiClient client(settings, idOnly());
        ToastRecorder toasts;

        const ApiOutcome outcome = awaitOutcome(client.get("/big"));
        if (size <= settings.maxAnswerBytes) {
            QVERIFY(outcome.answer);
            QCOMPARE(outcome.answer->data.toString().size(), size);
        } else {
            // The size takes precedence over the status: the 500 row gives this failure and no API
            // failure, and it shows no toast although an ordinary 500 would.
            QVERIFY(outcome.failure);
            QCOMPARE(*outcome.failure, Failure(UnknownFailure(ErrorMapping::answerTooLargeMessage)));
        }
        QVERIFY(toasts.toasts.isEmpty());
    }

    void concurrentRequestsDoNotWaitForEachOther()
    {
        TestHttpServer server;
        server.on("GET", "/slow", Answer::json(200, QJsonObject{{"n", 1}}).withDelay(300));
        server.on("GET", "/fast", Answer::json(200, QJsonObject{{"n", 2}}));
        ApiClient client(settingsFor(server), idOnly());
        QList<int> order;
        // A lambda coroutine reads its captures from the lambda object, not from its own frame, so
        // run has to outlive both tasks. The path is taken by value because it must survive the
        // suspension.
        auto run = [&](QString path) -> QCoro::Task<> {
            const ApiAnswer answer = co_await client.get(path);
            order.append(answer.data.toObject().value("n").toInt());
        };
        // A QCoro task starts running when it is called, so the slow request is already under way
        // before the fast one is made.
        auto slow = run("/slow");
        auto fast = run("/fast");
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
        // The fast answer comes first although it was asked for second. A client that handled one
        // request at a time would give 1, 2.
        QCOMPARE(order, (QList<int>{2, 1}));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
