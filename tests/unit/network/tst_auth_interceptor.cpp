// The auth step against a real store and a real HTTP server: which requests carry the
// session token, when an answer ends the session or flags the e-mail, and how the token
// expiry header is kept.
#include "core/app/app_services.h"
#include "core/network/api_client.h"
#include "core/network/interceptor/auth_interceptor.h"
#include "core/services/auth/session_store.h"
#include "core/storage/local_store.h"
#include "support/api_test_client.h"
#include "support/temp_store.h"
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

// Each test signs in through the session store, sends a request with the client to a scripted
// local server, then checks either the headers the server recorded or what is left of the session.
// The store, server and client are rebuilt for every test row, while the services object lives as
// long as the test class. A second server in some tests plays an outside host, so the same path or
// answer can be tried with only the address changed. Signing in has to come before the request,
// because the token is taken from the stored session.
class TestAuthInterceptor : public QObject {
    Q_OBJECT
    // The session record the interceptor reads and the toasts of failures.
    AppServices _services;

    std::unique_ptr<TempStore> _store;
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<ApiClient> _client;

    // Blocks until the save has finished, so the next request already sees the session. The fixed
    // expiry gives the header tests a known starting value, and the default user is verified so
    // that a change to unverified shows up. Passing nullopt signs in without a user record.
    static void signIn(const QString& token,
                       std::optional<QJsonObject> user = QJsonObject{{"id", 1}, {"emailVerified", true}})
    {
        QCoro::waitFor(SessionStore::instance().saveSession(token, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC),
                                                            std::move(user), std::nullopt));
    }

    // Reads the stored value directly from the local store, so the tests compare the exact text
    // that was kept.
    static QJsonValue storedExpiry() { return LocalStore::instance().get(QStringLiteral("tokenExpiresAt")); }

private slots:
    void init()
    {
        _store = std::make_unique<TempStore>();
        _server = std::make_unique<TestHttpServer>();
        ApiClient::Settings settings;
        // The server must exist before this line, since its address is only known from the running
        // instance.
        settings.baseUrl = _server->baseUrl();
        settings.receiveTimeout = 2000ms;
        _client = std::make_unique<ApiClient>(settings);
    }

    void cleanup()
    {
        // Teardown reverses init: the client goes before the server it talks to, and the store
        // goes last.
        _client.reset();
        _server.reset();
        _store.reset();
    }

    void tokenRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QByteArray>("authorization");

        const std::optional<QString> tok = QStringLiteral("tok-1");
        QTest::newRow("private path") << "/api/v1/me" << tok << QByteArray("Bearer tok-1");
        // An empty token must send no header, rather than "Bearer " with nothing after it.
        QTest::newRow("private path, empty token") << "/api/v1/me" << std::optional<QString>(QString()) << QByteArray();
        QTest::newRow("private path, no session") << "/api/v1/me" << std::optional<QString>() << QByteArray();
        // This path shares "/api/v1/auth/" with public ones but is not among them, so it shows
        // that the common prefix alone does not make a path public.
        QTest::newRow("similar but private") << "/api/v1/auth/session" << tok << QByteArray("Bearer tok-1");
        for (const char* prefix :
             {"/api/v1/bootstrap", "/api/v1/auth/register", "/api/v1/auth/login", "/api/v1/auth/social",
              "/api/v1/auth/attest/nonce", "/api/v1/auth/password/forgot", "/api/v1/auth/password/reset"})
            QTest::newRow(prefix) << QString::fromLatin1(prefix) << tok << QByteArray();
        // A path that continues below a public one is public too: "/api/v1/auth/login/extra" goes
        // out without the token.
        QTest::newRow("longer public path") << "/api/v1/auth/login/extra" << tok << QByteArray();
    }

    void tokenRules()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, token);
        QFETCH(QByteArray, authorization);

        // The row without a session skips signing in and relies on the fresh store from init.
        if (token)
            signIn(*token);
        _server->setFallback(Answer::json(200, QJsonObject{}));
        QVERIFY(awaitOutcome(_client->get(path)).answer);
        QCOMPARE(_server->last().header("Authorization"), authorization);
        // For rows that expect nothing, the header must be missing altogether, not just blank.
        QCOMPARE(_server->last().hasHeader("Authorization"), !authorization.isEmpty());
    }

    void absoluteAddressesNeverCarryTheToken()
    {
        signIn(QStringLiteral("tok-1"));
        TestHttpServer outside;
        outside.on("*", "/*", Answer::json(200, QJsonObject{}));
        // The path is the same private one that gets a token on the client's own server, so only
        // the absolute address can make the difference.
        QVERIFY(awaitOutcome(_client->get(outside.url("/api/v1/me").toString())).answer);
        QVERIFY(awaitOutcome(_client->head(outside.url("/generate_204").toString())).answer);
        for (const auto& request : outside.requests())
            QVERIFY(!request.hasHeader("Authorization"));
    }

    void theStoredTokenReplacesTheCallers()
    {
        signIn(QStringLiteral("tok-1"));
        _server->setFallback(Answer::json(200, QJsonObject{}));
        RequestOptions options;
        // The name is lower case on purpose: header names ignore case, so the stored token must
        // replace this value and not be sent beside it.
        options.headers.set("authorization", "Bearer stale");
        QVERIFY(awaitOutcome(_client->get("/api/v1/me", {}, options)).answer);
        QCOMPARE(_server->last().header("Authorization"), QByteArray("Bearer tok-1"));
    }

    void tokenNeverFollowsARedirectElsewhere()
    {
        signIn(QStringLiteral("tok-1"));
        TestHttpServer elsewhere;
        elsewhere.setFallback(Answer::json(200, QJsonObject{}));
        _server->on("GET", "/api/v1/me",
                    Answer::empty(302).withHeader("Location", elsewhere.url("/steal").toEncoded()));
        const ApiOutcome outcome = awaitOutcome(_client->get("/api/v1/me", {}, RequestOptions::silent()));
        // The 302 has to surface as a failure, and the other server must not have been contacted
        // at all, with or without a token.
        QVERIFY(outcome.failure);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void answersThatEndOrFlagTheSession_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("emailVerified");

        // No code is sent in this row, so the 401 status alone must end the session.
        QTest::newRow("401 on a private path") << "/api/v1/me" << 401 << "" << true << true;
        // On the sign-in path a 401 speaks about the submitted credentials, so an existing session
        // stays.
        QTest::newRow("401 on sign-in") << "/api/v1/auth/login" << 401 << "INVALID_CREDENTIALS" << false << true;
        QTest::newRow("403 suspended") << "/api/v1/me" << 403 << "ACCOUNT_SUSPENDED" << true << true;
        // Same status and code as the row above; only the public path differs, and it keeps the
        // session.
        QTest::newRow("403 suspended on a public path")
            << "/api/v1/auth/login" << 403 << "ACCOUNT_SUSPENDED" << false << true;
        QTest::newRow("403 other code") << "/api/v1/me" << 403 << "FORBIDDEN" << false << true;
        // The token survives here and only the verified flag drops to false.
        QTest::newRow("403 e-mail not verified")
            << "/api/v1/vpn/tunnel" << 403 << "EMAIL_NOT_VERIFIED" << false << false;
        // The suspension code counts only together with a 403; under a 500 it changes nothing.
        QTest::newRow("500") << "/api/v1/me" << 500 << "ACCOUNT_SUSPENDED" << false << true;
    }

    void answersThatEndOrFlagTheSession()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, cleared);
        QFETCH(bool, emailVerified);

        signIn(QStringLiteral("tok-1"));
        QJsonObject body{{"message", "m"}};
        // An empty code column leaves the key out of the body instead of sending an empty string.
        if (!code.isEmpty())
            body.insert("code", code);
        _server->setFallback(Answer::json(status, body));
        const ApiOutcome outcome = awaitOutcome(_client->post(path, QJsonObject{}, RequestOptions::silent()));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->statusCode(), status);

        SessionStore& session = SessionStore::instance();
        if (cleared) {
            // Polls, because clearing the session may finish after the outcome has been delivered.
            QTRY_VERIFY(!session.token().has_value());
            QTRY_VERIFY(!session.user().has_value());
        } else {
            QCOMPARE(session.token(), std::optional<QString>(QStringLiteral("tok-1")));
            QVERIFY(session.user().has_value());
            QTRY_COMPARE(session.isEmailVerified(), emailVerified);
        }
    }

    void emailFlagWithoutUserRecordChangesNothing()
    {
        signIn(QStringLiteral("tok-1"), std::nullopt);
        // With no user record there is nothing to flag, and the answer must neither create a
        // record nor drop the token.
        _server->setFallback(Answer::json(403, QJsonObject{{"code", "EMAIL_NOT_VERIFIED"}}));
        QVERIFY(awaitOutcome(_client->get("/api/v1/me", {}, RequestOptions::silent())).failure);
        QVERIFY(!SessionStore::instance().user().has_value());
        QCOMPARE(SessionStore::instance().token(), std::optional<QString>(QStringLiteral("tok-1")));
    }

    void outsideServicesCannotEndTheSession()
    {
        signIn(QStringLiteral("tok-1"));
        TestHttpServer outside;
        // Combines the status that ends a session with the code that flags the e-mail, so one
        // answer checks that neither has an effect from another host.
        outside.setFallback(Answer::json(401, QJsonObject{{"code", "EMAIL_NOT_VERIFIED"}}));
        QVERIFY(awaitOutcome(_client->get(outside.url("/json").toString(), {}, RequestOptions::silent())).failure);
        QCOMPARE(SessionStore::instance().token(), std::optional<QString>(QStringLiteral("tok-1")));
        QVERIFY(SessionStore::instance().isEmailVerified());
    }

    void tokenExpiryHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("stored");

        // The expiry written by signIn, in stored form. Rows that expect it say that the header
        // must be ignored.
        const QString before = QStringLiteral("2030-01-01T00:00:00.000Z");
        QTest::newRow("UTC") << QByteArray("2031-02-03T04:05:06Z") << false << "2031-02-03T04:05:06.000Z";
        // The offset is converted to UTC and the milliseconds are kept: 06:05:06.250 at +02:00
        // becomes 04:05:06.250Z.
        QTest::newRow("offset and milliseconds")
            << QByteArray("2031-02-03T06:05:06.250+02:00") << false << "2031-02-03T04:05:06.250Z";
        QTest::newRow("not a date") << QByteArray("next tuesday") << false << before;
        QTest::newRow("empty") << QByteArray(" ") << false << before;
        // The date is the valid one from the first row, so only its origin can cause it to be
        // ignored.
        QTest::newRow("from an outside service") << QByteArray("2031-02-03T04:05:06Z") << true << before;
    }

    void tokenExpiryHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, absolute);
        QFETCH(QString, stored);

        signIn(QStringLiteral("tok-1"));
        // Confirms the starting value first; otherwise a row expecting no change could pass
        // without a proper sign-in.
        QCOMPARE(storedExpiry().toString(), QStringLiteral("2030-01-01T00:00:00.000Z"));
        TestHttpServer outside;
        // Both servers give the identical answer, which leaves the address as the only variable.
        const Answer answer = Answer::json(200, QJsonObject{}).withHeader("X-Token-Expires-At", header);
        _server->setFallback(answer);
        outside.setFallback(answer);
        QVERIFY(
            awaitOutcome(_client->get(absolute ? outside.url("/x").toString() : QStringLiteral("/api/v1/me"))).answer);
        // There is no polling here, so the new expiry must already be stored when the outcome
        // arrives.
        QCOMPARE(storedExpiry().toString(), stored);
    }
};

QTEST_GUILESS_MAIN(TestAuthInterceptor)
#include "tst_auth_interceptor.moc"
