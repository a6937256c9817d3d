// Rules of the account service that depend on time, against a panel in this process
// whose clock the test moves: real HTTP on a system-chosen port, a real SQLite file.
#include "panel.h"
#include "support/devpanel/http_client.h"
#include "tessaro/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The clock advances in milliseconds, so one minute is 60'000.
constexpr qint64 kMinute = 60'000;
}

// Runs each test against its own panel and database file, both made in init(). Requests go out
// through `_http` with whatever token was last set on it, and time passes for the panel only when
// a test advances `_clock`. The tests step just short of a limit and then past it, so their
// numbers belong to the options that init() passes.
class TestDevpanelRules : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // The panel is built on a reference to this clock, so the clock has to outlive it. Declared
    // first, it is also destroyed last.
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<Panel> _panel;
    HttpClient _http;
    int _accounts = 0;

    // Reads the outbox through a separate client, so the session token in `_http` plays no part.
    // Each match overwrites the one before, so the last entry listed for the address wins; without
    // a match the result is empty.
    QString lastCode(const QString& email)
    {
        HttpClient admin(_panel->apiUrl());
        QString code;
        for (const QJsonValue& mail : admin.get("/dev/outbox").json().toArray()) {
            if (mail["to"].toString() == email && mail["kind"].toString() == u"verification")
                code = mail["code"].toString();
        }
        return code;
    }

    // Writes the new address through `email`, which must not be null, and returns the session
    // token without putting it into `_http`. The status is not checked here: a reply without a
    // token gives an empty string.
    QString signUp(QString* email)
    {
        *email = QStringLiteral("rules%1@example.com").arg(++_accounts);
        const HttpResult r = _http.post("/api/v1/auth/register", {{"email", *email}, {"password", "correct horse"}});
        return r.dataObject()["token"].toString();
    }

private slots:
    void init()
    {
        QString error;
        QString help;
        const auto options = PanelOptions::parse({"tessaro-devpanel",
                                                  "--db",
                                                  _dir.filePath(QStringLiteral("rules%1.sqlite").arg(++_accounts)),
                                                  "--listen",
                                                  "127.0.0.1:0",
                                                  "--no-ip-lookup",
                                                  "--no-speed-test",
                                                  "--no-oauth",
                                                  "--hash-cost",
                                                  "min",
                                                  "--token-lifetime",
                                                  "1h",
                                                  "--resend-cooldown",
                                                  "60s",
                                                  "--code-lifetime",
                                                  "15m",
                                                  "--login-attempts",
                                                  "5",
                                                  "--login-window",
                                                  "15m"},
                                                 &error, &help);
        // A failed check returns from init(), so the empty options are not dereferenced below.
        QVERIFY2(options, qPrintable(error));
        _clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
        _panel = std::make_unique<Panel>(*options, *_clock);
        QVERIFY2(_panel->start(&error), qPrintable(error));
        // With port 0 the system picks the port during start(), so the address can only be read
        // afterwards.
        _http.setBase(_panel->apiUrl());
        // The client outlives the single test, so the token of the previous one has to be cleared.
        _http.setToken({});
    }

    // The panel must go before the next init() replaces the clock it refers to.
    void cleanup() { _panel.reset(); }

    void sessionsSlideAndExpire()
    {
        QString email;
        _http.setToken(signUp(&email));
        _clock->advance(30 * kMinute);
        HttpResult r = _http.get("/api/v1/me");
        QCOMPARE(r.status, 200);
        // The clock stands still between request and comparison, so the expiry can be checked to
        // the millisecond: used at minute 30, the session now runs until minute 90.
        const QDateTime expiry =
            QDateTime::fromString(QString::fromLatin1(r.header("X-Token-Expires-At")), Qt::ISODateWithMs);
        QCOMPARE(expiry, _clock->now().addSecs(3600));
        // Used within its hour, the session keeps going.
        _clock->advance(59 * kMinute);
        QCOMPARE(_http.get("/api/v1/me").status, 200);
        _clock->advance(59 * kMinute);
        // This is minute 148 after sign-up, far beyond the first hour; only the renewal at minute
        // 89 keeps the session valid.
        QCOMPARE(_http.get("/api/v1/me").status, 200);
        _clock->advance(61 * kMinute);
        r = _http.get("/api/v1/me");
        QCOMPARE(r.status, 401);
        QCOMPARE(r.code(), QStringLiteral("TOKEN_EXPIRED"));
        // An expired session is gone for good.
        _clock->advance(-120 * kMinute);
        // The clock is back at minute 89, before the expiry at minute 208. A mere time comparison
        // would accept the token again, so this answer shows that the session was removed.
        QCOMPARE(_http.get("/api/v1/me").code(), QStringLiteral("INVALID_TOKEN"));
    }

    void verificationCodesExpireAndResendsWait()
    {
        QString email;
        _http.setToken(signUp(&email));
        const QString first = lastCode(email);
        _clock->advance(59'000);
        QCOMPARE(_http.post("/api/v1/auth/email/resend", {}).status, 429);
        // Now 61 seconds after sign-up but only 2 after the refused request, so a refusal must not
        // restart the wait.
        _clock->advance(2'000);
        HttpResult r = _http.post("/api/v1/auth/email/resend", {});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["resendInSeconds"].toInt(), 60);
        QCOMPARE(QDateTime::fromString(r.dataObject()["expiresAt"].toString(), Qt::ISODateWithMs),
                 _clock->now().addSecs(15 * 60));
        const QString second = lastCode(email);
        // Two codes can be equal by chance, and then posting the first would verify the address.
        if (second != first) {
            // Only the newest code counts.
            QCOMPARE(_http.post("/api/v1/auth/email/verify", {{"code", first}}).status, 422);
        }
        // One second past the 15 minutes of the second code, which also puts the 60-second resend
        // wait far behind.
        _clock->advance(15 * kMinute + 1000);
        r = _http.post("/api/v1/auth/email/verify", {{"code", second}});
        QCOMPARE(r.status, 422);
        QCOMPARE(r.code(), QStringLiteral("CODE_EXPIRED"));
        QCOMPARE(_http.post("/api/v1/auth/email/resend", {}).status, 200);
        r = _http.post("/api/v1/auth/email/verify", {{"code", lastCode(email)}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.dataObject()["emailVerified"].toBool(), true);
    }

    void wrongCodesUseUpTheCode()
    {
        QString email;
        _http.setToken(signUp(&email));
        const QString code = lastCode(email);
        // The guess must differ from the real code, or the first round of the loop would succeed.
        const QString wrong = code == u"123456" ? QStringLiteral("654321") : QStringLiteral("123456");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(_http.post("/api/v1/auth/email/verify", {{"code", wrong}}).status, 422);
        // Even the right code is refused after five wrong ones, so the count has to be checked
        // before the code is accepted.
        const HttpResult r = _http.post("/api/v1/auth/email/verify", {{"code", code}});
        QCOMPARE(r.status, 429);
        QCOMPARE(r.code(), QStringLiteral("RATE_LIMITED"));
    }

    void signInPauseEndsWithItsWindow()
    {
        QString email;
        signUp(&email);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(_http.post("/api/v1/auth/login", {{"email", email}, {"password", "wrong one!"}}).status, 401);
        HttpResult r = _http.post("/api/v1/auth/login", {{"email", email}, {"password", "correct horse"}});
        QCOMPARE(r.status, 429);
        // The clock has not moved since the failures, so the whole window is left: 15 * 60 = 900
        // seconds.
        QCOMPARE(r.header("Retry-After"), QByteArray("900"));
        // Other addresses are not held back.
        QString other;
        signUp(&other);
        QCOMPARE(_http.post("/api/v1/auth/login", {{"email", other}, {"password", "correct horse"}}).status, 200);
        // Lands exactly on the end of the window, where sign-in must already work again.
        _clock->advance(15 * kMinute);
        QCOMPARE(_http.post("/api/v1/auth/login", {{"email", email}, {"password", "correct horse"}}).status, 200);
    }

    void resetLinksExpire()
    {
        QString email;
        signUp(&email);
        QCOMPARE(_http.post("/api/v1/auth/password/forgot", {{"email", email}}).status, 200);
        HttpClient admin(_panel->apiUrl());
        QString link;
        for (const QJsonValue& mail : admin.get("/dev/outbox").json().toArray()) {
            // The kind alone is enough to find the mail, because this panel is new and has a
            // single account.
            if (mail["kind"].toString() == u"reset")
                link = mail["link"].toString();
        }
        const QString token = QUrlQuery(QUrl(link)).queryItemValue("token");
        // An empty token could be refused too, and the 422 below would then prove nothing about
        // expiry.
        QVERIFY(!token.isEmpty());
        _clock->advance(61 * kMinute);
        QCOMPARE(_http.post("/api/v1/auth/password/reset", {{"token", token}, {"password", "new secret 1"}}).status,
                 422);
        // The refused reset must leave the old password in force.
        QCOMPARE(_http.post("/api/v1/auth/login", {{"email", email}, {"password", "correct horse"}}).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestDevpanelRules)
#include "tst_devpanel_rules.moc"
