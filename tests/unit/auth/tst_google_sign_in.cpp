/*
 * Runs the desktop sign-in flow, and the services around it, against an HTTP server living in the
 * same process. A flow opens an authorisation URL through BrowserUrlOpener, is called back on a
 * local port with a code or an error, then posts to the token endpoint and to the identity
 * exchange. GoogleStandIn remembers the PKCE challenge and redirect URI of the authorisation
 * request so that it can check the token request against them. Its mode strings choose the answers
 * and must be set before signIn() runs. Faulty requests are collected in a list and still
 * answered, so a test has to compare that list itself.
 */
#include "build_settings.h"
#include "core/app/app_services.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/google_desktop_oauth.h"
#include "core/services/auth/pkce.h"
#include "core/services/security/random_token.h"
#include "support/browser_url_opener.h"

#include <QCoroTask>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Local stand-ins of Google's authorisation and token endpoints and of the identity
// exchange, checking what a real provider checks (PKCE S256, redirect URI, client id).
class GoogleStandIn {
public:
    // A value without a branch of its own in authorize() is sent back as the error code, together
    // with the correct state. That is how "access_denied" and "server_error" work.
    QString authorizeMode =
        QStringLiteral("code");                  // code, access_denied, server_error, wrong_state, unsigned_error, stay
    // Any value that token() does not test for gets the successful answer.
    QString tokenMode = QStringLiteral("ok");    // ok, no_id_token, status_400, oversized
    QString exchangeMode = QStringLiteral("ok"); // ok, no_id_token, status_500
    // Counted on arrival, before any check, so requests that are answered with an error count too.
    int tokenRequests = 0;
    int exchangeRequests = 0;
    QStringList problems; // what a real provider would have refused

    // The route handlers capture this, so they read the mode strings at the moment of each
    // request, not at construction.
    GoogleStandIn()
    {
        _server.route(QStringLiteral("/oauth/authorize"), [this](const QHttpServerRequest& r) { return authorize(r); });
        _server.route(QStringLiteral("/oauth/token"), [this](const QHttpServerRequest& r) { return token(r); });
        _server.route(QStringLiteral("/identity/exchange"),
                      [this](const QHttpServerRequest& r) { return exchange(r); });
        // Port 0 lets the system pick a free port. The port must be known before url() or
        // settings() is called, because both build their addresses from it.
        _port = _server.listen(QHostAddress::LocalHost, 0);
    }

    // The default of 10 s leaves ample time for flows that do get a callback. flowOutcomes()
    // passes 300 ms, because its "tab closed" row has to sit out the whole wait.
    GoogleOAuthSettings settings(std::chrono::milliseconds idle = 10s) const
    {
        GoogleOAuthSettings s;
        // token() compares the client id it receives with this same text, so the two must change
        // together.
        s.clientId = QStringLiteral("desktop-client.apps.example");
        s.authorizationEndpoint = url("/oauth/authorize");
        s.tokenEndpoint = url("/oauth/token");
        s.identityExchangeUrl = url("/identity/exchange");
        // exchange() expects this value in the "key" item of the query.
        s.firebaseApiKey = QStringLiteral("key-123");
        s.callbackIdleTimeout = idle;
        return s;
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path)); }

private:
    QHttpServerResponse authorize(const QHttpServerRequest& request)
    {
        const QUrlQuery query = request.query();
        // Kept for token(), which recomputes the challenge from the verifier. Only the latest
        // authorisation request is remembered, so one instance serves one sign-in at a time.
        _challenge = query.queryItemValue(QStringLiteral("code_challenge"));
        // Full decoding turns an encoded colon or slash back into the plain character. The value
        // is used as a URL below and compared in token() with a form field decoded the same way.
        _redirectUri = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"));
        // A plain page without a redirect: the callback never comes, so only the idle timeout can
        // end the flow.
        if (authorizeMode == u"stay")
            return QHttpServerResponse(QByteArrayLiteral("text/html"), QByteArrayLiteral("<p>Choose an account</p>"));
        QUrlQuery back;
        if (authorizeMode == u"code" || authorizeMode == u"wrong_state") {
            back.addQueryItem(QStringLiteral("code"), QStringLiteral("4/auth-code"));
            // "wrong_state" pairs a usable code with a state the flow did not issue. The flow must
            // stop there and never redeem the code.
            back.addQueryItem(QStringLiteral("state"), authorizeMode == u"code" ? state : QStringLiteral("forged"));
        } else if (authorizeMode == u"unsigned_error") {
            // An error without any state, so the flow cannot tie it to its own request.
            back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        } else {
            // For "server_error" the browser is sent to the redirect URI with error=server_error
            // and the state it came with.
            back.addQueryItem(QStringLiteral("error"), authorizeMode);
            back.addQueryItem(QStringLiteral("state"), state);
        }
        QUrl target(_redirectUri);
        target.setQuery(back);
        // The 302 answer makes the browser itself carry the result to the flow's local listener,
        // as happens with a real provider.
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader(QByteArrayLiteral("Location"), target.toEncoded());
        return response;
    }

    // Records every mismatch first and only then picks the answer by tokenMode. A malformed
    // request therefore shows up in problems even in the rows that expect a failure.
    QHttpServerResponse token(const QHttpServerRequest& request)
    {
        ++tokenRequests;
        // The body is form-encoded, which has the syntax of a URL query, so QUrlQuery can parse
        // it.
        const QUrlQuery form(QString::fromUtf8(request.body()));
        // A missing field reads as an empty string and so fails the comparisons below without a
        // separate check.
        const auto field = [&](const char* name) {
            return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        };
        if (field("grant_type") != u"authorization_code" || field("code") != u"4/auth-code")
            problems << QStringLiteral("grant");
        if (field("client_id") != u"desktop-client.apps.example" || field("redirect_uri") != _redirectUri)
            problems << QStringLiteral("client or redirect");
        // A verifier of 86 characters is what 64 random bytes give in unpadded base64url. Hashing
        // it again must yield the challenge seen by authorize(), which proves that both requests
        // belong to the same flow.
        if (field("code_verifier").size() != 86 || pkceChallenge(field("code_verifier")) != _challenge)
            problems << QStringLiteral("pkce");
        // Tests for presence, not for a value, so even an empty client_secret is recorded.
        if (form.hasQueryItem(QStringLiteral("client_secret")))
            problems << QStringLiteral("secret sent");
        if (tokenMode == u"status_400")
            return QHttpServerResponse(QJsonObject{{"error", "invalid_grant"}},
                                       QHttpServerResponse::StatusCode::BadRequest);
        // A 200 answer that lacks the one field the flow needs: success of the HTTP request alone
        // must not count as a sign-in.
        if (tokenMode == u"no_id_token")
            return QHttpServerResponse(QJsonObject{{"access_token", "at"}});
        // The id_token is present and correct, and 2 * 1024 * 1024 = 2,097,152 characters of
        // padding follow. A failure here can therefore only come from the size of the answer, not
        // from a missing field.
        if (tokenMode == u"oversized")
            return QHttpServerResponse(
                QJsonObject{{"id_token", "google-id-token"}, {"padding", QString(2 * 1024 * 1024, u'x')}});
        return QHttpServerResponse(QJsonObject{{"id_token", "google-id-token"}, {"access_token", "at"}});
    }

    // Works like token(): count, check, then answer by exchangeMode.
    QHttpServerResponse exchange(const QHttpServerRequest& request)
    {
        ++exchangeRequests;
        // A body that is not a JSON object gives an empty object here, so the checks below then
        // report it.
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        if (request.query().queryItemValue(QStringLiteral("key")) != u"key-123")
            problems << QStringLiteral("key");
        // postBody is a form-encoded string inside the JSON body. The two flags must be real JSON
        // booleans, since toBool() returns false for a missing value and for the string "true".
        if (body.value("postBody").toString() != u"id_token=google-id-token&providerId=google.com"
            || body.value("requestUri").toString() != u"http://localhost" || !body.value("returnIdpCredential").toBool()
            || !body.value("returnSecureToken").toBool())
            problems << QStringLiteral("exchange body");
        if (exchangeMode == u"status_500")
            return QHttpServerResponse(QJsonObject{{"error", QJsonObject{{"message", "INVALID_IDP_RESPONSE"}}}},
                                       QHttpServerResponse::StatusCode::InternalServerError);
        // Still carries a name, so flowOutcomes() can check that no display name is reported
        // without an ID token.
        if (exchangeMode == u"no_id_token")
            return QHttpServerResponse(QJsonObject{{"displayName", "Ada"}});
        return QHttpServerResponse(QJsonObject{{"idToken", "firebase-id-token"}, {"displayName", "Ada"}});
    }

    QHttpServer _server;
    quint16 _port = 0;
    QString _challenge;
    QString _redirectUri;
};

quint16 portOf(const QUrl& authorizationUrl)
{
    return QUrl(QUrlQuery(authorizationUrl).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
}

// Counts a port as free when nothing accepts a connection, be it through a refusal or after 2 s.
// The blocking wait works even for a listener on this thread, since the system completes
// connections to a listening socket before the application accepts them.
bool portIsFree(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return !probe.waitForConnected(2000);
}

} // namespace

// Qt Test runs all slots on one instance, so _services exists before the first test and outlives
// the last. It pairs flowOutcomes_data() with flowOutcomes() by name.
class TestGoogleSignIn : public QObject {
    Q_OBJECT
    // The Firebase session that sign-out reaches.
    AppServices _services;

private slots:
    void pkceMatchesThePublishedExample();
    void randomTokensHaveTheirLengthAndAlphabet();
    void authorizationUrlCarriesExactlyTheFlowParameters();
    void flowOutcomes_data();
    void flowOutcomes();
    void requestsWithoutAnAnswerGet404AndTheWaitGoesOn();
    void withoutClientIdNothingIsOpened();
    void developmentBuildsTakeTheTestsProvider();
    void appleIsNotOfferedOnTheDesktop();
};

void TestGoogleSignIn::pkceMatchesThePublishedExample()
{
    // The verifier and challenge pair published with the PKCE standard (RFC 7636, appendix B).
    QCOMPARE(pkceChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

void TestGoogleSignIn::randomTokensHaveTheirLengthAndAlphabet()
{
    // The base64url alphabet without "=", so a token can stand in a URL query without being
    // escaped.
    const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString verifier = randomToken(64);
    const QString state = randomToken(32);
    // Six bits go into each character: 64 bytes are 512 bits, 512 / 6 = 85.3, rounded up to 86.
    // For 32 bytes it is 256 / 6 = 42.7, so 43.
    QCOMPARE(verifier.size(), 86);
    QCOMPARE(state.size(), 43);
    QVERIFY(urlSafe.match(verifier).hasMatch());
    QVERIFY(urlSafe.match(state).hasMatch());
    QVERIFY(randomToken(32) != state);
}

void TestGoogleSignIn::authorizationUrlCarriesExactlyTheFlowParameters()
{
    GoogleStandIn standIn;
    // A declined consent ends the flow right after the callback. The URL has been opened by then,
    // and the token and exchange steps are not needed here.
    standIn.authorizeMode = QStringLiteral("access_denied");
    BrowserUrlOpener browser;
    GoogleDesktopOAuth flow(standIn.settings(), browser);
    QCoro::waitFor(flow.signIn());
    QCOMPARE(browser.opened.size(), 1);
    const QUrl url = browser.opened.first();
    QCOMPARE(url.adjusted(QUrl::RemoveQuery), standIn.url("/oauth/authorize"));
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList names;
    // Names are gathered in order and compared as a whole list, so an added, missing or moved
    // parameter fails. The comparison also guards the fixed indexes used after it.
    for (const auto& item : items)
        names << item.first;
    QCOMPARE(names,
             QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                          "code_challenge_method", "state", "prompt"}));
    QCOMPARE(items[0].second, QStringLiteral("desktop-client.apps.example"));
    // The port is taken from the same item, so this checks the scheme, the host and the absence of
    // a path, not the port number.
    QCOMPARE(items[1].second, QStringLiteral("http://localhost:%1").arg(portOf(url)));
    QCOMPARE(items[2].second, QStringLiteral("code"));
    QCOMPARE(items[3].second, QStringLiteral("openid email profile"));
    // A SHA-256 digest has 32 bytes, which is 43 characters of unpadded base64url.
    QCOMPARE(items[4].second.size(), 43);
    QCOMPARE(items[5].second, QStringLiteral("S256"));
    QCOMPARE(items[6].second.size(), 43);
    QCOMPARE(items[7].second, QStringLiteral("select_account"));
}

// Each row sets the three server modes and the browser's behaviour, then lists the expected
// outcome. The page follows what the callback carried, a code or an error, and not the final
// result: rows that fail after a code still expect "Signed in".
void TestGoogleSignIn::flowOutcomes_data()
{
    QTest::addColumn<QString>("authorize");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<bool>("refuseBrowser");
    QTest::addColumn<QString>("idToken");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("tokenRequests");
    QTest::addColumn<QString>("page"); // heading the browser shows, "" when it shows none

    QTest::newRow("signed in") << "code"
                               << "ok"
                               << "ok" << false << "firebase-id-token"
                               << "" << false << 1 << "Signed in";
    // Declining is the user's choice, so it is reported as cancelled and without an error message.
    QTest::newRow("consent declined") << "access_denied"
                                      << "ok"
                                      << "ok" << false << ""
                                      << "" << true << 0 << "Sign-in not completed";
    QTest::newRow("provider error") << "server_error"
                                    << "ok"
                                    << "ok" << false << ""
                                    << "Google refused the request (server_error)." << false << 0
                                    << "Sign-in not completed";
    // No token request may follow, although the callback did carry a usable code.
    QTest::newRow("state mismatch") << "wrong_state"
                                    << "ok"
                                    << "ok" << false << ""
                                    << "The sign-in response could not be trusted." << false << 0 << "Signed in";
    // The same error code as in "consent declined", but without the state it must not pass as a
    // cancellation.
    QTest::newRow("error without state") << "unsigned_error"
                                         << "ok"
                                         << "ok" << false << ""
                                         << "The sign-in response could not be trusted." << false << 0
                                         << "Sign-in not completed";
    QTest::newRow("no id_token") << "code"
                                 << "no_id_token"
                                 << "ok" << false << ""
                                 << "Google sign-in failed." << false << 1 << "Signed in";
    QTest::newRow("token endpoint refuses") << "code"
                                            << "status_400"
                                            << "ok" << false << ""
                                            << "Google sign-in failed." << false << 1 << "Signed in";
    QTest::newRow("token answer too large") << "code"
                                            << "oversized"
                                            << "ok" << false << ""
                                            << "Google sign-in failed." << false << 1 << "Signed in";
    QTest::newRow("no Firebase idToken") << "code"
                                         << "ok"
                                         << "no_id_token" << false << ""
                                         << "Firebase did not return an ID token." << false << 1 << "Signed in";
    QTest::newRow("exchange fails") << "code"
                                    << "ok"
                                    << "status_500" << false << ""
                                    << "Google sign-in failed." << false << 1 << "Signed in";
    // The flow must give up at once with an error, without sitting out the idle timeout as a
    // cancellation.
    QTest::newRow("no browser") << "code"
                                << "ok"
                                << "ok" << true << ""
                                << "Could not open the browser." << false << 0 << "";
    // Silence until the timeout counts as the user walking away: cancelled, with no error.
    QTest::newRow("tab closed") << "stay"
                                << "ok"
                                << "ok" << false << ""
                                << "" << true << 0 << "";
}

// Runs one complete sign-in per row and checks the outcome, the requests that reached the server,
// the page shown and the release of the port.
void TestGoogleSignIn::flowOutcomes()
{
    QFETCH(QString, authorize);
    QFETCH(QString, token);
    QFETCH(QString, exchange);
    QFETCH(bool, refuseBrowser);
    QFETCH(QString, idToken);
    QFETCH(QString, error);
    QFETCH(bool, cancelled);
    QFETCH(int, tokenRequests);
    QFETCH(QString, page);

    GoogleStandIn standIn;
    standIn.authorizeMode = authorize;
    standIn.tokenMode = token;
    standIn.exchangeMode = exchange;
    BrowserUrlOpener browser;
    browser.refuse = refuseBrowser;
    GoogleDesktopOAuth flow(standIn.settings(300ms), browser);

    const GoogleSignInOutcome outcome = QCoro::waitFor(flow.signIn());

    // An unset optional compares as an empty string, which lets the table describe absent values
    // with plain string columns.
    QCOMPARE(outcome.idToken.value_or(QString()), idToken);
    QCOMPARE(outcome.error.value_or(QString()), error);
    QCOMPARE(outcome.cancelled, cancelled);
    // A display name may only come with a successful sign-in, even though the "no Firebase
    // idToken" answer contains one.
    QCOMPARE(outcome.displayName.has_value(), !idToken.isEmpty());
    QCOMPARE(standIn.tokenRequests, tokenRequests);
    // The exchange follows only a good token answer. In "oversized" one token request leads to 0
    // exchanges; in "exchange fails" one leads to 1.
    QCOMPARE(standIn.exchangeRequests, token == u"ok" ? tokenRequests : 0);
    QCOMPARE(standIn.problems, QStringList());
    // The opener records the URL even when it refuses, which is why this holds for the "no
    // browser" row and the port can be read from it below.
    QCOMPARE(browser.opened.size(), 1);
    if (!page.isEmpty()) {
        // signIn() may finish before the browser has loaded the page, so the visit is awaited.
        QTRY_COMPARE(browser.visits.size(), 1);
        QCOMPARE(browser.visits.first().status, 200);
        QVERIFY(browser.visits.first().body.contains("<h2 style=\"color:#2F7A1E;margin:0 0 8px 0;\">" + page.toUtf8()
                                                     + "</h2>"));
        QVERIFY(browser.visits.first().body.contains("You can close this window and return to Tessaro."));
    }
    // Checked after every kind of ending: success, error, cancellation and refusal must all stop
    // the listener.
    QVERIFY(portIsFree(portOf(browser.opened.first())));
}

void TestGoogleSignIn::requestsWithoutAnAnswerGet404AndTheWaitGoesOn()
{
    GoogleStandIn standIn;
    BrowserUrlOpener browser;
    BrowserUrlOpener stray; // another tab asking the listener for something else first
    // The hook receives the authorisation URL, from which portOf() can read the listener's port,
    // and hands it back unchanged so that the sign-in goes on as usual.
    browser.navigate = [&](const QUrl& url) {
        QUrl favicon(QStringLiteral("http://127.0.0.1/favicon.ico"));
        favicon.setPort(portOf(url));
        stray.visit(favicon);
        // The stray request is answered before the browser comes back: two connections
        // opened at once may reach the listener in either order.
        QTest::qWaitFor([&] { return !stray.visits.isEmpty(); }, 5000);
        return url;
    };
    GoogleDesktopOAuth flow(standIn.settings(), browser);
    const auto outcome = QCoro::waitFor(flow.signIn());
    // A complete sign-in shows that the stray request neither ended the wait nor was taken for the
    // callback.
    QCOMPARE(outcome.idToken, QStringLiteral("firebase-id-token"));
    QCOMPARE(outcome.displayName, QStringLiteral("Ada"));
    QCOMPARE(stray.visits.size(), 1);
    QCOMPARE(stray.visits.first().status, 404);
    QVERIFY(stray.visits.first().body.isEmpty());
}

void TestGoogleSignIn::withoutClientIdNothingIsOpened()
{
    GoogleStandIn standIn;
    GoogleOAuthSettings settings = standIn.settings();
    // The endpoints stay valid, so the missing client id is the only thing that can make the
    // service unavailable.
    settings.clientId.clear();
    BrowserUrlOpener browser;
    GoogleAuthService service(settings, &browser);
    QVERIFY(!service.isAvailable());
    const auto outcome = QCoro::waitFor(service.signIn());
    QCOMPARE(outcome, GoogleSignInOutcome::failure(QStringLiteral("Google sign-in is not available in this build.")));
    QVERIFY(browser.opened.isEmpty());

    // The counterpart with the client id kept: the same browser now completes a sign-in, so the
    // refusal above was not caused by the setup.
    GoogleAuthService configured(standIn.settings(), &browser);
    QVERIFY(configured.isAvailable());
    QCOMPARE(QCoro::waitFor(configured.signIn()).idToken, QStringLiteral("firebase-id-token"));
}

// A whole-app test names its own client and stand-in in a development build; a release
// build, and any build without them, holds to its own settings.
void TestGoogleSignIn::developmentBuildsTakeTheTestsProvider()
{
    const QList<std::pair<const char*, QString>> chosen{
        {"TESSARO_TEST_GOOGLE_OAUTH_CLIENT_ID", QStringLiteral("test-client")},
        {"TESSARO_TEST_GOOGLE_AUTH_ENDPOINT", QStringLiteral("http://127.0.0.1:4001/oauth/authorize")},
        {"TESSARO_TEST_GOOGLE_TOKEN_ENDPOINT", QStringLiteral("http://127.0.0.1:4001/oauth/token")},
        {"TESSARO_TEST_IDENTITY_EXCHANGE_URL", QStringLiteral("http://127.0.0.1:4001/identity/exchange")},
    };
    // Taken before the variables are set, as the baseline for both kinds of build.
    const GoogleOAuthSettings built = GoogleOAuthSettings::fromBuild();
    for (const auto& [name, value] : chosen)
        qputenv(name, value.toUtf8());
    const GoogleOAuthSettings test = GoogleOAuthSettings::fromBuild();
    // Removed before the first comparison, because a failing QCOMPARE returns from the function
    // and would leave the variables set for later tests.
    for (const auto& [name, value] : chosen)
        qunsetenv(name);
    // Builds without the test bridge must ignore the variables altogether, so all four settings
    // keep their built-in values.
    if constexpr (!BuildSettings::testBridge) {
        QCOMPARE(test.clientId, built.clientId);
        QCOMPARE(test.authorizationEndpoint, built.authorizationEndpoint);
        QCOMPARE(test.tokenEndpoint, built.tokenEndpoint);
        QCOMPARE(test.identityExchangeUrl, built.identityExchangeUrl);
        return;
    }
    QCOMPARE(test.clientId, chosen[0].second);
    QCOMPARE(test.authorizationEndpoint, QUrl(chosen[1].second));
    QCOMPARE(test.tokenEndpoint, QUrl(chosen[2].second));
    QCOMPARE(test.identityExchangeUrl, QUrl(chosen[3].second));
    // None of the variables concerns the API key, so it must stay as built.
    QCOMPARE(test.firebaseApiKey, built.firebaseApiKey);
    // Back to the built-in values once the variables are gone: the environment is read on each
    // call and not remembered.
    QCOMPARE(GoogleOAuthSettings::fromBuild().clientId, built.clientId);
    QCOMPARE(GoogleOAuthSettings::fromBuild().tokenEndpoint, built.tokenEndpoint);
}

void TestGoogleSignIn::appleIsNotOfferedOnTheDesktop()
{
    AppleAuthService apple;
    // Awaited first, so that the check below sees the result of the probe and not merely the
    // initial state.
    QCoro::waitFor(apple.probe());
    QVERIFY(!apple.isAvailable());
    QCOMPARE(QCoro::waitFor(apple.signIn()),
             GoogleSignInOutcome::failure(QStringLiteral("Sign in with Apple is not available on this device.")));
}

// The flows need an event loop but no windows, so a core application is enough. The moc file is
// included after the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestGoogleSignIn)
#include "tst_google_sign_in.moc"
