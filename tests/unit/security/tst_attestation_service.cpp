/*
 * Runs the attestation service from its settings to the proof object it returns, or to nothing
 * when no proof can be had. A local HTTP server plays both the API and the hosted challenge page,
 * a browser double opens the challenge and follows its redirect to the service's callback port,
 * and a fake channel stands in for the mobile integrity services. Most tests build the service
 * through service() with fixed settings, wait for obtain() and compare the result with what the
 * server and browser recorded. The last one leaves the settings out, so they come from the
 * bootstrap configuration.
 */
#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/security/attestation_service.h"
#include "support/browser_url_opener.h"
#include "support/temp_store.h"
#include "support/test_http_server.h"

#include <QCoroTask>
#include <QTcpSocket>
#include <QtTest>

using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

namespace {

// The platform's integrity services as a mobile build would have them.
class FakeIntegrityChannel : public AttestationChannel {
public:
    QString integrityToken = QStringLiteral("integrity-token");
    // Token first, key id second; the second value appears as keyId in the APP_ATTEST proof.
    AppAttestToken attest{QStringLiteral("attest-token"), QStringLiteral("key-1")};
    QStringList nonces;

    // The nonce is taken by value, so the coroutine owns its copy and does not depend on the
    // caller's string.
    QCoro::Task<QString> playIntegrity(QString nonce) override
    {
        nonces << nonce;
        co_return integrityToken;
    }
    QCoro::Task<AppAttestToken> appAttest(QString nonce) override
    {
        nonces << nonce;
        co_return attest;
    }
};

QUrlQuery queryOf(const QUrl& url)
{
    return QUrlQuery(url);
}

quint16 callbackPort(const QUrl& challenge)
{
    // The tests learn the callback port only from the challenge URL. redirect_uri is
    // percent-encoded inside the query and must be fully decoded before it can be parsed as a URL
    // of its own.
    return QUrl(queryOf(challenge).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
}

} // namespace

// init() and cleanup() run around each test and each table row, so counts of requests and opened
// pages start from zero.
class TestAttestationService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nothingWhenNotRequiredOrUnusable_data();
    void nothingWhenNotRequiredOrUnusable();
    void turnstileReplacesRedirectAndStateAndKeepsTheRest();
    void wrongCallbacksGet404AndTheWaitGoesOn_data();
    void wrongCallbacksGet404AndTheWaitGoesOn();
    void idleChallengeEndsWithNothingAndFreesThePort();
    void appIntegrityMethods_data();
    void appIntegrityMethods();
    void settingsAreReadFromTheConfigurationInForce();

private:
    // Builds a service with fixed settings. The defaults suit the Turnstile tests: no channel, an
    // idle time long enough not to interfere, and plain http allowed because the local server
    // offers nothing else.
    AttestationService service(AttestationSettings settings, std::shared_ptr<AttestationChannel> channel = {},
                               std::chrono::milliseconds idle = 10s, bool plainHttpAllowed = true)
    {
        AttestationService::Options options;
        options.plainHttpAllowed = plainHttpAllowed;
        // The settings are copied into the callback, which the service may call long after this
        // function has returned.
        options.settings = [settings] { return settings; };
        // A plain pointer: the browser stays owned by the fixture and must outlive the service,
        // which holds because tests keep the service in a local variable.
        options.opener = _browser.get();
        // Without a channel the one built into Options stays in place, which is how the desktop
        // row of the integrity test gets its result.
        if (channel)
            options.channel = std::move(channel);
        options.challengeIdleTimeout = idle;
        return AttestationService(options);
    }

    std::unique_ptr<TempStore> _store;
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<BrowserUrlOpener> _browser;
    std::unique_ptr<AppServices> _services;
};

void TestAttestationService::init()
{
    _store = std::make_unique<TempStore>();
    _server = std::make_unique<TestHttpServer>();
    _browser = std::make_unique<BrowserUrlOpener>();
    _services = std::make_unique<AppServices>();
    // Starts from an empty registry, then registers an API client aimed at the local server, so
    // nonce and bootstrap requests arrive where tests can answer and count them.
    sl.reset();
    ApiClient::Settings settings;
    settings.baseUrl = _server->baseUrl();
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings));
    // The hosted challenge page: after the person passes, it sends the browser back.
    _server->on("GET", "/challenge", [](const TestHttpServer::Received& r) {
        // Acts like the real page: it trusts nothing but the redirect_uri and state it was given.
        // The state is copied in encoded form so that it goes back into a query unchanged.
        QUrl back(r.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        back.setQuery(QStringLiteral("state=%1&token=ts-token")
                          .arg(r.query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded)));
        return Answer::empty(302).withHeader("Location", back.toEncoded());
    });
}

void TestAttestationService::cleanup()
{
    // Takes things down in the reverse order of init(), letting go of the registered API client
    // before the server it talks to.
    sl.reset();
    _services.reset();
    _browser.reset();
    _server.reset();
    _store.reset();
}

void TestAttestationService::nothingWhenNotRequiredOrUnusable_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("method");    // "<none>": absent
    QTest::addColumn<QString>("challenge"); // "<none>": absent
    QTest::addColumn<bool>("refuseBrowser");
    // How often the browser was asked to open a page, whether or not it did.
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("release");
    QTest::newRow("not required") << false << "TURNSTILE"
                                  << "/challenge" << false << 0 << false;
    QTest::newRow("no challenge URL") << true << "TURNSTILE"
                                      << "<none>" << false << 0 << false;
    QTest::newRow("empty challenge URL") << true << "TURNSTILE"
                                         << "" << false << 0 << false;
    QTest::newRow("not a web address") << true << "TURNSTILE"
                                       << "file:///etc/passwd" << false << 0 << false;
    QTest::newRow("no host") << true << "TURNSTILE"
                             << "https:///challenge" << false << 0 << false;
    // The local server's address is plain http, so with release set the URL must be turned down
    // before a browser opens.
    QTest::newRow("plain http in a release build") << true << "TURNSTILE"
                                                   << "/challenge" << false << 0 << true;
    QTest::newRow("unknown method") << true << "CAPTCHA"
                                    << "/challenge" << false << 0 << false;
    QTest::newRow("no method") << true << "<none>"
                               << "/challenge" << false << 0 << false;
    // The one row that gets as far as the browser: the attempt counts as opened, yet its refusal
    // ends the wait with nothing.
    QTest::newRow("browser cannot open") << true << "TURNSTILE"
                                         << "/challenge" << true << 1 << false;
}

void TestAttestationService::nothingWhenNotRequiredOrUnusable()
{
    QFETCH(bool, required);
    QFETCH(QString, method);
    QFETCH(QString, challenge);
    QFETCH(bool, refuseBrowser);
    QFETCH(int, opened);
    QFETCH(bool, release);
    // Keeps an absent setting apart from an empty one, since a table cell can hold only a string.
    const auto optional = [](const QString& v) { return v == u"<none>" ? std::nullopt : std::optional(v); };
    const QString url = challenge.startsWith(u'/') ? _server->url(challenge).toString() : challenge;
    _browser->refuse = refuseBrowser;
    auto attestation = service({required, optional(method), optional(url)}, {}, 10s, !release);
    QCOMPARE(QCoro::waitFor(attestation.obtain()), std::nullopt);
    QCOMPARE(_browser->opened.size(), opened);
    // Neither a nonce request nor a visit to the challenge page may have gone out.
    QCOMPARE(_server->requests().size(), 0);
}

void TestAttestationService::turnstileReplacesRedirectAndStateAndKeepsTheRest()
{
    // The configured URL already carries a redirect_uri and two state values, which must not reach
    // the page; sitekey and lang must.
    const QString configured =
        _server
            ->url("/challenge?sitekey=0x4AAA&redirect_uri=https%3A%2F%2Fevil.example%2F&lang=en&state=old&state=older")
            .toString();
    auto attestation = service({true, QStringLiteral("TURNSTILE"), configured});
    const auto object = QCoro::waitFor(attestation.obtain());
    QCOMPARE(object, QJsonObject({{"type", "TURNSTILE"}, {"token", "ts-token"}}));

    QCOMPARE(_browser->opened.size(), 1);
    const QUrl opened = _browser->opened.first();
    const auto items = queryOf(opened).queryItems(QUrl::FullyDecoded);
    // Five configured parameters become four: redirect_uri is replaced at its place and the two
    // states give way to a single new one.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0], qMakePair(QStringLiteral("sitekey"), QStringLiteral("0x4AAA")));
    QCOMPARE(items[1].first, QStringLiteral("redirect_uri"));
    QCOMPARE(items[1].second, QStringLiteral("http://127.0.0.1:%1/turnstile").arg(callbackPort(opened)));
    QCOMPARE(items[2], qMakePair(QStringLiteral("lang"), QStringLiteral("en")));
    QCOMPARE(items[3].first, QStringLiteral("state"));
    // The length shows that the value is new, as the configured "old" and "older" have 3 and 5
    // characters.
    QCOMPARE(items[3].second.size(), 43);
    // The proof can be ready before the browser double has finished reading the callback's answer,
    // so the visit is waited for.
    QTRY_COMPARE(_browser->visits.size(), 1);
    QCOMPARE(_browser->visits.first().status, 200);
    QVERIFY(_browser->visits.first().body.contains(">Verified</h2>"));
    QVERIFY(_browser->visits.first().body.contains("You can close this tab and return to Tessaro."));
}

void TestAttestationService::wrongCallbacksGet404AndTheWaitGoesOn_data()
{
    QTest::addColumn<QString>("stray"); // query of a request that must not end the wait
    QTest::newRow("wrong state") << "state=forged&token=x";
    QTest::newRow("no state") << "token=x";
    // %1 stands for the genuine state, so this row and the next fail on the token alone.
    QTest::newRow("empty token") << "state=%1&token=";
    QTest::newRow("no token") << "state=%1";
    QTest::newRow("favicon") << "";
}

void TestAttestationService::wrongCallbacksGet404AndTheWaitGoesOn()
{
    QFETCH(QString, stray);
    BrowserUrlOpener strayTab;
    // Runs when the service opens the challenge. A second tab sends the stray request to the
    // callback port first, then the challenge URL is returned unchanged for the normal visit.
    _browser->navigate = [&](const QUrl& challenge) {
        QUrl bad(QStringLiteral("http://127.0.0.1/turnstile"));
        bad.setPort(callbackPort(challenge));
        const QString state = queryOf(challenge).queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded);
        // Only rows with a placeholder get the state filled in; the others are sent exactly as
        // written.
        bad.setQuery(stray.contains(u"%1") ? stray.arg(state) : stray);
        strayTab.visit(bad);
        return challenge;
    };
    // The real callback comes only after the stray request was answered.
    _server->on("GET", "/challenge", [&](const TestHttpServer::Received& r) {
        QUrl back(r.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        back.setQuery(QStringLiteral("state=%1&token=ts-token")
                          .arg(r.query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded)));
        return Answer::empty(302).withHeader("Location", back.toEncoded()).withDelay(50);
    });
    auto attestation = service({true, QStringLiteral("TURNSTILE"), _server->url("/challenge").toString()});
    const auto object = QCoro::waitFor(attestation.obtain());
    QCOMPARE(object, QJsonObject({{"type", "TURNSTILE"}, {"token", "ts-token"}}));
    QTRY_COMPARE(strayTab.visits.size(), 1);
    // The stray request is refused with an empty body, and the proof above still carries ts-token
    // from the real callback, not the stray token.
    QCOMPARE(strayTab.visits.first().status, 404);
    QVERIFY(strayTab.visits.first().body.isEmpty());
}

void TestAttestationService::idleChallengeEndsWithNothingAndFreesThePort()
{
    // This page never redirects, so the 200 ms idle limit is what ends the wait.
    _server->on("GET", "/challenge", Answer::text(200, "<p>Prove you are human</p>", "text/html"));
    auto attestation = service({true, QStringLiteral("TURNSTILE"), _server->url("/challenge").toString()}, {}, 200ms);
    QCOMPARE(QCoro::waitFor(attestation.obtain()), std::nullopt);
    QCOMPARE(_browser->opened.size(), 1);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, callbackPort(_browser->opened.first()));
    // The connection must fail: a listener left behind after the timeout would accept it.
    QVERIFY(!probe.waitForConnected(2000));
}

void TestAttestationService::appIntegrityMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("desktopChannel");
    QTest::addColumn<QJsonValue>("nonce"); // the API's `nonce`
    QTest::addColumn<QJsonObject>("expected");
    QTest::newRow("play integrity") << "PLAY_INTEGRITY" << false << QJsonValue("n-1")
                                    << QJsonObject{
                                           {"type", "PLAY_INTEGRITY"}, {"token", "integrity-token"}, {"nonce", "n-1"}};
    QTest::newRow("app attest") << "APP_ATTEST" << false << QJsonValue("n-2")
                                << QJsonObject{{"type", "APP_ATTEST"},
                                               {"token", "attest-token"},
                                               {"keyId", "key-1"},
                                               {"nonce", "n-2"}};
    // A JSON number is accepted as a nonce and appears in the proof as text: 42 becomes "42".
    QTest::newRow("numeric nonce as text")
        << "PLAY_INTEGRITY" << false << QJsonValue(42)
        << QJsonObject{{"type", "PLAY_INTEGRITY"}, {"token", "integrity-token"}, {"nonce", "42"}};
    // An empty object in the expected column means that obtain() returns nothing.
    QTest::newRow("no nonce") << "PLAY_INTEGRITY" << false << QJsonValue("") << QJsonObject();
    QTest::newRow("desktop has no integrity service") << "APP_ATTEST" << true << QJsonValue("n-3") << QJsonObject();
}

void TestAttestationService::appIntegrityMethods()
{
    QFETCH(QString, method);
    QFETCH(bool, desktopChannel);
    QFETCH(QJsonValue, nonce);
    QFETCH(QJsonObject, expected);
    // The API wraps its payload in a data object, so the nonce sits one level down.
    _server->on("POST", "/api/v1/auth/attest/nonce",
                Answer::json(200, QJsonObject{{"data", QJsonObject{{"nonce", nonce}}}}));
    auto channel = std::make_shared<FakeIntegrityChannel>();
    // These methods need no challenge URL, so none is configured.
    auto attestation =
        service({true, method, std::nullopt}, desktopChannel ? std::shared_ptr<AttestationChannel>() : channel);
    const auto object = QCoro::waitFor(attestation.obtain());
    QCOMPARE(object.value_or(QJsonObject()), expected);
    // The nonce is asked for once in each row, also in those that end with nothing.
    QCOMPARE(_server->count("/api/v1/auth/attest/nonce"), 1);
    QCOMPARE(_server->last().json().toObject(), QJsonObject({{"platform", "DESKTOP"}}));
    QVERIFY(_browser->opened.isEmpty());
}

void TestAttestationService::settingsAreReadFromTheConfigurationInForce()
{
    AttestationService::Options options;
    options.opener = _browser.get();
    // The same service is used before and after the refresh, which shows that the configuration is
    // read on each obtain() and not kept from construction.
    AttestationService attestation(options);
    QCOMPARE(QCoro::waitFor(attestation.obtain()), std::nullopt); // built-in configuration: not required

    const QJsonObject security{{"attestation",
                                QJsonObject{{"required", true},
                                            {"method", "TURNSTILE"},
                                            {"challengeUrl", _server->url("/challenge").toString()}}}};
    _server->on("GET", "/api/v1/bootstrap",
                Answer::json(200, QJsonObject{{"data", QJsonObject{{"security", security}}}}));
    // The new configuration must be in force before the second obtain(), so the refresh is waited
    // for.
    QCoro::waitFor(BootstrapService::instance().refresh());
    QCOMPARE(QCoro::waitFor(attestation.obtain()), QJsonObject({{"type", "TURNSTILE"}, {"token", "ts-token"}}));
}

// No window system is needed, only an application object whose event loop serves the sockets and
// coroutines.
QTEST_GUILESS_MAIN(TestAttestationService)
#include "tst_attestation_service.moc"
