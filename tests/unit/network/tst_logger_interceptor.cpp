// The request log: entry formats, printing only when enabled, and above all that no
// printed entry ever holds a credential, at any depth of any body, in headers, queries or
// addresses.
#include "core/app/app_services.h"
#include "core/network/api_client.h"
#include "core/network/interceptor/logger_interceptor.h"
#include "core/network/interceptor/request_id_interceptor.h"
#include "support/api_test_client.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

namespace {
// The severity is kept beside the text because the tests check both: an answer is expected as an
// info message, a failure as a warning.
struct LoggedLine {
    QtMsgType type;
    QString text;
};
// Shared by the message handler, which appends, and the tests, which read. init() empties it
// before each test function and each data row, so a size of 1 means one entry for the request just
// made.
QList<LoggedLine> logged;
// Null until initTestCase() stores the handler it displaced. capture() passes foreign messages on
// to it, and cleanupTestCase() puts it back.
QtMessageHandler previousHandler = nullptr;

// Sorts messages by logging category. Only the request log's own category is recorded, so an
// unrelated Qt warning can't disturb the entry counts; everything else goes to the earlier handler
// and still shows in the test output. The category pointer is checked for null before it is
// compared.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArrayView(context.category) == "tessaro.request")
        logged.append({type, message});
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Joins the captured entries with newlines, so that a single contains() check searches all of them
// at once.
QString allLogged()
{
    QStringList texts;
    for (const LoggedLine& line : logged)
        texts.append(line.text);
    return texts.join(u'\n');
}
} // namespace

// Most tests here send a real request through an ApiClient to a local TestHttpServer and then
// examine what capture() recorded. The formatting tests call the static functions of
// LoggerInterceptor directly and need neither server nor client.
class TestLoggerInterceptor : public QObject {
    Q_OBJECT
    // Where the client's failures are toasted.
    AppServices _services;

    // Time stands still unless a test advances it, so printed durations are exact numbers. The
    // clock is shared by the whole class and is not reset between tests; a check may therefore
    // rely on differences such as 250 ms, but not on the absolute time.
    ManualClock _clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};

    // Builds a client for the given server, with the request-id interceptor pushed before the
    // logger; responseEntry() expects that id among the printed headers. The printing flag goes
    // straight to the logger, which lets a test choose either mode whatever the build type.
    std::unique_ptr<ApiClient> client(const TestHttpServer& server, bool printing)
    {
        ApiClient::Settings settings;
        settings.baseUrl = server.baseUrl();
        settings.receiveTimeout = 2000ms;
        ApiClient::Interceptors interceptors;
        interceptors.push_back(std::make_unique<RequestIdInterceptor>());
        interceptors.push_back(std::make_unique<LoggerInterceptor>(printing, _clock));
        return std::make_unique<ApiClient>(settings, std::move(interceptors));
    }

private slots:
    // Installed once for the whole class. The returned handler has to be stored, since both the
    // forwarding in capture() and the restoring in cleanupTestCase() depend on it.
    void initTestCase() { previousHandler = qInstallMessageHandler(capture); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init() { logged.clear(); }

    // Pins the full layout of a successful entry line by line, from the request part to the
    // trailing newline. Only the response headers are checked loosely.
    void responseEntry()
    {
        TestHttpServer server;
        // The server's work takes 250 ms of the client's clock.
        server.on("POST", "/api/v1/devices", [this](const TestHttpServer::Received&) {
            // Advancing inside the handler puts the step after the request was sent and before its
            // answer arrives, which is why the entry must read 250ms.
            _clock.advance(250);
            return Answer::json(201, QJsonObject{{"data", QJsonObject{{"id", "d1"}, {"tags", QJsonArray{1, "a"}}}}})
                .withHeader("X-Trace", "t-1");
        });
        auto api = client(server, true);
        // The body has an empty nested object to show that it prints as {} on one line. The keys
        // are given as name, empty but are printed as empty, name, because QJsonObject keeps its
        // keys sorted.
        QVERIFY(
            awaitOutcome(api->post("/api/v1/devices", QJsonObject{{"name", "Desk"}, {"empty", QJsonObject{}}})).answer);

        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().type, QtInfoMsg);
        const QStringList lines = logged.first().text.split(u'\n');
        // The id isn't known beforehand, so it is taken from the request the server received. The
        // comparison then also proves that the logged id is the one that was sent.
        const QString id = QString::fromLatin1(server.last().header("X-Request-Id"));
        // Eleven lines, up to and including the status line. The empty string is the blank line
        // that separates the request part from the response part.
        const QStringList expectedStart = {
            QStringLiteral("➡️ POST Request"),
            QStringLiteral("🔗 URI: %1").arg(server.url("/api/v1/devices").toString()),
            QStringLiteral("📍 Endpoint: /api/v1/devices"),
            QStringLiteral("📦 Headers: {Accept: application/json, Content-Type: application/json; charset=UTF-8, "
                           "X-Request-Id: %1}")
                .arg(id),
            QStringLiteral("📝 Body: {"),
            QStringLiteral("  \"empty\": {},"),
            QStringLiteral("  \"name\": \"Desk\""),
            QStringLiteral("}"),
            QString(),
            QStringLiteral("⬅️ Response"),
            QStringLiteral("STATUS: 201 Created  ⏱️ 250ms"),
        };
        QCOMPARE(lines.mid(0, expectedStart.size()), expectedStart);
        // The fixed start fills indexes 0 to 10, so the response headers are expected at index 11
        // and the body from index 12.
        const qsizetype headersAt = expectedStart.size();
        // The server may add headers of its own, so only the start of the line and the one
        // scripted header are checked.
        QVERIFY2(lines.at(headersAt).startsWith(QLatin1String("HEADERS: {")), qPrintable(lines.at(headersAt)));
        QVERIFY(lines.at(headersAt).contains(QLatin1String("X-Trace: t-1")));
        // The last, empty element comes from the newline that ends the entry: splitting "}\n" at
        // the newline leaves an empty string behind. As the comparison runs to the end of the
        // entry, any extra line after the body would fail it.
        const QStringList expectedBody = {
            QStringLiteral("BODY:"),
            QStringLiteral("{"),
            QStringLiteral("  \"data\": {"),
            QStringLiteral("    \"id\": \"d1\","),
            QStringLiteral("    \"tags\": ["),
            QStringLiteral("      1,"),
            QStringLiteral("      \"a\""),
            QStringLiteral("    ]"),
            QStringLiteral("  }"),
            QStringLiteral("}"),
            QString(),
        };
        QCOMPARE(lines.mid(headersAt + 1), expectedBody);
    }

    // Each row gives a path scripted in errorEntries(), the failure kind expected after TYPE, and
    // the text the entry must end with. An empty bodyPart means that the entry must have no BODY
    // section at all.
    void errorEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("bodyPart");

        QTest::newRow("error answer with body") << "/api/v1/me"
                                                << "badResponse"
                                                << "BODY:\n{\n  \"message\": \"Nope\"\n}\n";
        QTest::newRow("error answer without body") << "/empty"
                                                   << "badResponse"
                                                   << "";
        QTest::newRow("time-out") << "/hang"
                                  << "receiveTimeout"
                                  << "";
    }

    // Covers failures with a body, without one, and with no answer at all. It builds its own
    // client because it needs a shorter time-out than client() sets.
    void errorEntries()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, bodyPart);

        TestHttpServer server;
        server.on("GET", "/api/v1/me", Answer::json(403, QJsonObject{{"message", "Nope"}}));
        server.on("GET", "/empty", Answer::empty(500));
        server.on("GET", "/hang", Answer::noAnswer());
        ApiClient::Settings settings;
        settings.baseUrl = server.baseUrl();
        // Short, so that the row whose request is never answered ends quickly. This limit runs in
        // real time and not on _clock, which the client is never given.
        settings.receiveTimeout = 100ms;
        ApiClient::Interceptors interceptors;
        interceptors.push_back(std::make_unique<LoggerInterceptor>(true, _clock));
        ApiClient api(settings, std::move(interceptors));

        QVERIFY(awaitOutcome(api.get(path, {{"page", "2"}}, RequestOptions::silent())).failure);
        QCOMPARE(logged.size(), 1);
        // Failures are logged as warnings, whereas responseEntry() expects an info message for an
        // answer.
        QCOMPARE(logged.first().type, QtWarningMsg);
        const QString entry = logged.first().text;
        QVERIFY2(entry.startsWith(QStringLiteral("➡️ GET Request\n")), qPrintable(entry));
        // The newlines on both sides make this a check of the whole line, so a further parameter
        // or trailing text would fail it.
        QVERIFY(entry.contains(QStringLiteral("\n❓ Query Params: {page: 2}\n")));
        // The duration is 0ms even for the time-out row: about 100 ms of real time pass there, but
        // nobody advances _clock. The text after MESSAGE is left open.
        QVERIFY(entry.contains(QStringLiteral("\n\n❌ ERROR  ⏱️ 0ms\nTYPE: %1\nMESSAGE: ").arg(kind)));
        if (bodyPart.isEmpty())
            QVERIFY2(!entry.contains(QLatin1String("BODY:")), qPrintable(entry));
        else
            QVERIFY2(entry.endsWith(bodyPart), qPrintable(entry));
    }

    // Sends one request that succeeds and one that fails, since the two outcomes have separate
    // entry formats and severities. With the flag off, neither may leave a line.
    void releaseBuildsPrintNothing()
    {
        TestHttpServer server;
        server.on("GET", "/ok", Answer::json(200, QJsonObject{}));
        server.on("GET", "/bad", Answer::json(500, QJsonObject{}));
        auto api = client(server, false);
        QVERIFY(awaitOutcome(api->get("/ok")).answer);
        QVERIFY(awaitOutcome(api->get("/bad", {}, RequestOptions::silent())).failure);
        QVERIFY(logged.isEmpty());
    }

    // The request is built by hand and never passes through the interceptor, so it carries no
    // start time. Both entry functions must then print null as the duration instead of computing
    // one from a missing value.
    void missingStartTimePrintsNull()
    {
        ApiRequest request;
        request.method = "GET";
        ApiAnswer answer;
        answer.statusCode = 200;
        answer.statusMessage = QStringLiteral("OK");
        QVERIFY(LoggerInterceptor::responseEntry(request, answer, _clock.now())
                    .contains(QStringLiteral("STATUS: 200 OK  ⏱️ nullms")));
        QVERIFY(LoggerInterceptor::errorEntry(request, TransportError{}, _clock.now())
                    .contains(QStringLiteral("❌ ERROR  ⏱️ nullms")));
    }

    // Strings are the special case: text that parses as JSON is printed as that JSON, and other
    // text is returned as it stands, without quotes. So the string "12.5" gives 12.5, and "not
    // json {" comes back unchanged.
    void prettyJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("printed");

        QTest::newRow("JSON text") << QJsonValue(QStringLiteral(R"({"a":[1,{"b":null}]})"))
                                   << "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}";
        QTest::newRow("JSON scalar text") << QJsonValue(QStringLiteral("12.5")) << "12.5";
        QTest::newRow("plain text") << QJsonValue(QStringLiteral("not json {")) << "not json {";
        // Inside an object a string does keep its quotes, and the quotes and newline within it are
        // escaped, so the value stays on one printed line.
        QTest::newRow("object") << QJsonValue(QJsonObject{{"q", "say \"hi\"\n"}})
                                << "{\n  \"q\": \"say \\\"hi\\\"\\n\"\n}";
        QTest::newRow("empty array") << QJsonValue(QJsonArray{}) << "[]";
        QTest::newRow("number") << QJsonValue(42) << "42";
        QTest::newRow("bool") << QJsonValue(false) << "false";
        QTest::newRow("null") << QJsonValue() << "null";
    }

    void prettyJson()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, printed);
        QCOMPARE(LoggerInterceptor::_prettyJson(value), printed);
    }

    // Every credential in the rows is the same marker text, so one search of the log covers them
    // all. The rows vary where it sits: request or answer body, query, path, nested arrays, and
    // text that isn't valid JSON.
    void credentialsNeverPrinted_data()
    {
        QTest::addColumn<QByteArray>("answerBody");
        QTest::addColumn<QByteArray>("answerType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("requestBody");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryParameters>("query");

        const QString secret = QStringLiteral("S3CRET");
        const QJsonObject plain{{"name", "n"}};
        const QByteArray json = "application/json";
        QTest::newRow("sign-in body") << QByteArray("{}") << json << 200
                                      << QJsonObject{{"email", "a@b.c"}, {"password", secret}} << "/api/v1/auth/login"
                                      << QueryParameters{};
        QTest::newRow("session answer") << QByteArray(R"({"data":{"token":"S3CRET","user":{"id":1}}})") << json << 200
                                        << plain << "/api/v1/auth/login" << QueryParameters{};
        // The answer hides the marker below objects in arrays and below an array directly inside
        // another array, while the request has it in an object within a list. Masking must descend
        // through each of these shapes.
        QTest::newRow("nested in arrays of objects")
            << QByteArray(R"({"data":[{"x":[{"idToken":"S3CRET"}]},{"deep":{"deeper":[[{"password":"S3CRET"}]]}}]})")
            << json << 200 << QJsonObject{{"list", QJsonArray{QJsonObject{{"token", secret}}}}} << "/api/v1/x"
            << QueryParameters{};
        // Here the credential is part of a longer text under the key config, so looking for a key
        // named like a password would not find it.
        QTest::newRow("tunnel config") << QByteArray(R"({"data":{"config":"[Interface]\nPrivateKey = S3CRET"}})")
                                       << json << 200 << plain << "/api/v1/vpn/tunnel" << QueryParameters{};
        // The same key with an object as its value; the inner key gives no hint that its value
        // must be hidden.
        QTest::newRow("config object") << QByteArray(R"({"config":{"key":"S3CRET"}})") << json << 200 << plain
                                       << "/api/v1/x" << QueryParameters{};
        QTest::newRow("error answer") << QByteArray(R"({"message":"bad","token":"S3CRET"})") << json << 401
                                      << QJsonObject{{"idToken", secret}} << "/api/v1/auth/social" << QueryParameters{};
        QTest::newRow("JSON sent as text") << QByteArray(R"({"password":"S3CRET"})") << QByteArray("text/plain") << 500
                                           << plain << "/api/v1/x" << QueryParameters{};
        // This text ends in the middle of an object and can't be parsed, so masking has to work on
        // the raw text as well as on parsed JSON.
        QTest::newRow("cut-off JSON text") << QByteArray(R"({"token": "S3CRET", "user": {)") << json << 200 << plain
                                           << "/api/v1/x" << QueryParameters{};
        QTest::newRow("form text") << QByteArray("a=1&password=S3CRET&b=2") << QByteArray("text/plain") << 400 << plain
                                   << "/api/v1/x" << QueryParameters{};
        // A row with query parameters is sent as a GET, so its request body column is not used.
        QTest::newRow("query parameter") << QByteArray("{}") << json << 200 << plain << "/api/v1/x"
                                         << QueryParameters{{"token", secret}, {"page", "1"}};
        QTest::newRow("query in the path")
            << QByteArray("{}") << json << 200 << plain << "/api/v1/x?id_token=S3CRET&a=1" << QueryParameters{};
        QTest::newRow("e-mail verification code") << QByteArray("{}") << json << 200 << QJsonObject{{"code", secret}}
                                                  << "/api/v1/auth/verify-email" << QueryParameters{};
        QTest::newRow("authorization code exchange")
            << QByteArray("{}") << json << 200
            << QJsonObject{{"code", secret}, {"code_verifier", secret}, {"redirect_uri", "http://127.0.0.1:1/cb"}}
            << "/token" << QueryParameters{};
        QTest::newRow("sign-in return address")
            << QByteArray("{}") << json << 200 << plain << "/callback?code=S3CRET&state=S3CRET" << QueryParameters{};
        QTest::newRow("password reset") << QByteArray("{}") << json << 200
                                        << QJsonObject{{"reset_token", secret}, {"new_password", secret}}
                                        << "/api/v1/auth/reset-password" << QueryParameters{};
        // Key names must match whatever their case and with or without underscores: ID_TOKEN here,
        // idToken in other rows.
        QTest::newRow("case and separators")
            << QByteArray(R"({"ID_TOKEN":"S3CRET","Password":"S3CRET","refresh_token":"S3CRET"})") << json << 200
            << plain << "/api/v1/x" << QueryParameters{};
    }

    // Sends each row's request with the marker also in the Authorization and Set-Cookie headers,
    // then searches the one printed entry for it.
    void credentialsNeverPrinted()
    {
        QFETCH(QByteArray, answerBody);
        QFETCH(QByteArray, answerType);
        QFETCH(int, status);
        QFETCH(QJsonObject, requestBody);
        QFETCH(QString, path);
        QFETCH(QueryParameters, query);

        TestHttpServer server;
        // A fallback answers whatever path the row names, so no rule per path is needed.
        server.setFallback(Answer::text(status, answerBody, answerType).withHeader("Set-Cookie", "sid=S3CRET"));
        auto api = client(server, true);
        RequestOptions options = RequestOptions::silent();
        options.headers.set("Authorization", "Bearer S3CRET");
        // Rows with a question mark in the path or with query parameters go out as GET, the others
        // as POST with the row's body.
        const ApiOutcome outcome =
            awaitOutcome(path.contains(u'?') || !query.isEmpty() ? api->get(path, query, options)
                                                                 : api->post(path, requestBody, options));
        // The rows mix statuses 200, 400, 401 and 500, so either outcome is accepted; only what
        // was logged matters here.
        QVERIFY(outcome.answer || outcome.failure);
        // The server did receive the credential; only the log must not show it.
        QVERIFY(server.last().header("Authorization").contains("S3CRET"));

        // Without this check an empty log would pass the search for the marker below.
        QCOMPARE(logged.size(), 1);
        const QString entry = allLogged();
        QVERIFY2(!entry.contains(QLatin1String("S3CRET")), qPrintable(entry));
        // The header's name must stay visible with its value replaced, which shows that the value
        // was masked and the line not simply dropped.
        QVERIFY2(entry.contains(QLatin1String("Authorization: ***")), qPrintable(entry));
        QVERIFY2(entry.contains(QLatin1String("***")), qPrintable(entry));
    }
};

QTEST_GUILESS_MAIN(TestLoggerInterceptor)
#include "tst_logger_interceptor.moc"
