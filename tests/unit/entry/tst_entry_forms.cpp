// The state behind the sign-in, sign-up, verification and splash screens, against a real
// local HTTP server and a real router: what each attempt shows, where it leads, and that
// nothing navigates once the guard has moved on or the screen is gone.
#include "config/routes/app_router.h"
#include "config/routes/page_route.h"
#include "core/app/app_services.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/storage/local_store.h"
#include "features/auth/presentation/forms/account_form.h"
#include "features/auth/presentation/forms/verify_email_form.h"
#include "features/onboarding/presentation/bloc/onboarding_cubit.h"
#include "features/splash/presentation/start_destination.h"
#include "support/api_test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

namespace {
// Drives the account, verification and splash logic without any widgets: a test sets the server's
// canned answer, puts the router on a page, builds a form bound to that page and then acts on it.
// A successful answer passes through AuthService into the session store, and the form then asks
// its PageRoute to move on, so the router's path shows the outcome. Requests finish in the event
// loop, which is why results are awaited with the QTRY macros while immediate effects are checked
// directly. Each row gets its own environment and router, and forms are locals that end before
// both.
Answer session(bool emailVerified)
{
    return Answer::json(
        200,
        QJsonObject{
            {"data",
             QJsonObject{{"token", "fresh-token"},
                         {"user", QJsonObject{{"email", "a@tessaro.test"}, {"emailVerified", emailVerified}}}}}});
}

// Builds an error body. An empty message or an empty error list is left out altogether, so a test
// can tell a missing field from an empty one. The code is the same for each error, which keeps the
// tests to the message and field texts.
Answer apiError(int status, const QString& message, const QJsonObject& errors = {})
{
    QJsonObject body{{"code", "SOME_CODE"}};
    if (!message.isEmpty())
        body.insert("message", message);
    if (!errors.isEmpty())
        body.insert("errors", errors);
    return Answer::json(status, body);
}

// The guard over the stored session, as in the app; the router is not told of session
// changes here, so the moves seen are the screens' own.
GuardState storedSession()
{
    // The store is read at each call, so the guard sees a session saved after the router was
    // built.
    const SessionStore& session = SessionStore::instance();
    return GuardState{session.isLoggedIn(), session.isEmailVerified(), false, false};
}

// Stores a session whose address is not yet verified. It blocks until the save is done, because
// the callers navigate right afterwards and the guard reads the stored session.
void signInUnverified()
{
    QCoro::waitFor(SessionStore::instance().saveSession(
        QStringLiteral("test-token"), std::nullopt, QJsonObject{{"email", "a@tessaro.test"}, {"emailVerified", false}},
        std::nullopt));
}
} // namespace

// Lets an Answer be used as a column type in the test data. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TestHttpServer::Answer)

class TestEntryForms : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        _env = std::make_unique<ApiTestEnv>();
        _router = std::make_unique<AppRouter>(storedSession);
    }
    // Taken down in reverse order of creation, so the router is gone before the environment its
    // guard depends on.
    void cleanup()
    {
        _router.reset();
        _env.reset();
    }

    void signInLeadsOnByTheAddressState_data()
    {
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("destination");
        QTest::newRow("verified") << true << "/home";
        QTest::newRow("not verified") << false << "/verify-email";
    }
    void signInLeadsOnByTheAddressState()
    {
        QFETCH(bool, verified);
        QFETCH(QString, destination);
        // The same login call serves both rows; only the emailVerified flag in the answer decides
        // the destination.
        _env->server.on("POST", "/api/v1/auth/login", session(verified));
        _router->go(QStringLiteral("/login"));
        AccountForm form(auth(), PageRoute(*_router, QStringLiteral("/login")));
        QSignalSpy succeeded(&form, &AccountForm::succeeded);
        // The address is trimmed, tab included, but the password is sent exactly as typed, since
        // spaces may be part of it.
        form.signIn(QStringLiteral("  a@tessaro.test \t"), QStringLiteral(" secret "));
        // True before the event loop has run: the form is busy from the call itself, not from the
        // moment the request leaves.
        QVERIFY(form.busy());
        QTRY_COMPARE(_router->path(), destination);
        QCOMPARE(succeeded.count(), 1);
        QVERIFY(!form.busy());
        const QJsonObject sent = QJsonDocument::fromJson(_env->server.last().body).object();
        QCOMPARE(sent.value("email").toString(), QStringLiteral("a@tessaro.test"));
        QCOMPARE(sent.value("password").toString(), QStringLiteral(" secret "));
        QCOMPARE(_env->toastCount(), 0);
    }

    void failuresShowTheServersWords_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("message") << apiError(401, "The e-mail address or password is incorrect.")
                                 << "The e-mail address or password is incorrect." << QString() << QString();
        // With no message in the body the form falls back to a fixed text instead of showing an
        // empty error.
        QTest::newRow("no message") << apiError(500, QString()) << "Request failed" << QString() << QString();
        // Listed password first: the fields do not depend on the order of the list.
        QTest::newRow("per field") << apiError(
            422, "Invalid.",
            QJsonObject{{"password", QJsonArray{"Too short.", "Too plain."}}, {"email", QJsonArray{"Not an address."}}})
                                   << QString() << "Not an address."
                                   << "Too short.";
    }
    void failuresShowTheServersWords()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, error);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        _env->server.on("POST", "/api/v1/auth/login", answer);
        _router->go(QStringLiteral("/login"));
        AccountForm form(auth(), PageRoute(*_router, QStringLiteral("/login")));
        QSignalSpy succeeded(&form, &AccountForm::succeeded);
        form.signIn(QStringLiteral("a@tessaro.test"), QStringLiteral("secret"));
        // Waiting for the end of the busy state covers each row alike, whichever of the three
        // texts the answer fills.
        QTRY_VERIFY(!form.busy());
        QCOMPARE(form.error(), error);
        QCOMPARE(form.emailError(), emailError);
        QCOMPARE(form.passwordError(), passwordError);
        QCOMPARE(succeeded.count(), 0);
        QCOMPARE(_router->path(), QStringLiteral("/login"));
        // The failure is shown in the form alone; a toast would report it a second time.
        QCOMPARE(_env->toastCount(), 0);
    }

    void incompleteInputSendsNothing_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        const QString signInError = QStringLiteral("Enter your email and password.");
        const QString signUpError = QStringLiteral("Enter a valid email and a password of at least 8 characters.");
        // Two spaces are not empty as typed; the check has to work on the trimmed address.
        QTest::newRow("sign-in, blank address") << false << "  "
                                                << "secret" << signInError;
        QTest::newRow("sign-in, no password") << false << "a@tessaro.test"
                                              << "" << signInError;
        // Seven characters is one below the minimum of eight; the eight-character case is accepted
        // in the sign-up test further down.
        QTest::newRow("sign-up, seven characters") << true << "a@tessaro.test"
                                                   << "1234567" << signUpError;
        // The password is long enough here, so the blank address alone causes the error.
        QTest::newRow("sign-up, blank address") << true << " "
                                                << "12345678" << signUpError;
    }
    void incompleteInputSendsNothing()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, error);
        AccountForm form(auth(), PageRoute(*_router, QStringLiteral("/")));
        if (signUp)
            form.createAccount({}, email, password);
        else
            form.signIn(email, password);
        // No event loop runs between the call and these checks, so the input must be rejected
        // within the call itself.
        QCOMPARE(form.error(), error);
        QVERIFY(!form.busy());
        QCOMPARE(_env->server.requests().size(), 0);
    }

    void signUpSendsEightCharactersAndNoBlankName()
    {
        _env->server.on("POST", "/api/v1/auth/register", session(false));
        _router->go(QStringLiteral("/register"));
        AccountForm form(auth(), PageRoute(*_router, QStringLiteral("/register")));
        form.createAccount(QStringLiteral("   "), QStringLiteral("a@tessaro.test"), QStringLiteral("12345678"));
        QTRY_COMPARE(_router->path(), QStringLiteral("/verify-email"));
        const QJsonObject sent = QJsonDocument::fromJson(_env->server.last().body).object();
        // A name of blanks only is dropped from the request, not sent as an empty string.
        QVERIFY(!sent.contains("name"));
        QCOMPARE(sent.value("password").toString(), QStringLiteral("12345678"));
    }

    // The form belongs to /login, and its success would normally lead to /home. Once the router is
    // on another page, that late move must not happen, though the form still finishes and stops
    // being busy.
    void noMoveOnceTheGuardHasMovedOn()
    {
        _env->server.on("POST", "/api/v1/auth/login", session(true));
        _router->go(QStringLiteral("/login"));
        AccountForm form(auth(), PageRoute(*_router, QStringLiteral("/login")));
        form.signIn(QStringLiteral("a@tessaro.test"), QStringLiteral("secret"));
        // The request is on its way; meanwhile the router goes elsewhere on its own.
        _router->go(QStringLiteral("/register"));
        QTRY_VERIFY(!form.busy());
        QCOMPARE(_router->path(), QStringLiteral("/register"));
    }

    void answerForAScreenThatIsGoneIsDropped()
    {
        _env->server.on("POST", "/api/v1/auth/login", session(true));
        _router->go(QStringLiteral("/login"));
        // The form is destroyed before the answer arrives, so the store's own signal is the only
        // thing left to wait for.
        QSignalSpy stored(&SessionStore::instance(), &SessionStore::changed);
        auto form = std::make_unique<AccountForm>(auth(), PageRoute(*_router, QStringLiteral("/login")));
        form->signIn(QStringLiteral("a@tessaro.test"), QStringLiteral("secret"));
        // Destroyed while the request is under way. Whatever continues after the answer must not
        // touch the form again.
        form.reset();
        // The session is still stored by the service; the screen's part simply ends.
        QTRY_COMPARE(stored.count(), 1);
        QVERIFY(SessionStore::instance().isLoggedIn());
        QCOMPARE(_router->path(), QStringLiteral("/login"));
    }

    void cooldownCountsDownOnceAndStops()
    {
        _router->go(QStringLiteral("/verify-email"));
        // The last argument is the length of one tick; 1 ms in place of a real second lets the
        // whole countdown run within the test.
        VerifyEmailForm form(auth(), PageRoute(*_router, QStringLiteral("/verify-email")), QString(), 1ms);
        QCOMPARE(form.cooldown(), VerifyEmailForm::initialCooldown);
        // The countdown starts with the form itself, without a request for a code, as the empty
        // request list at the end confirms.
        QVERIFY(form.ticking());
        QTRY_COMPARE(form.cooldown(), 0);
        // The timer must stop at zero, or the figure would go on below it.
        QVERIFY(!form.ticking());
        QCOMPARE(_env->server.requests().size(), 0);
    }

    void newCodeRestartsTheCooldown_data()
    {
        QTest::addColumn<int>("resendInSeconds");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("cooldown");
        QTest::addColumn<QString>("info");
        QTest::newRow("thirty seconds") << 30 << "a@tessaro.test" << 30 << "We sent a new code to a@tessaro.test.";
        // A negative wait from the server is treated as zero, which also leaves the timer stopped.
        // With no address known, the text speaks of "your address".
        QTest::newRow("negative") << -5 << "" << 0 << "We sent a new code to your address.";
    }
    void newCodeRestartsTheCooldown()
    {
        QFETCH(int, resendInSeconds);
        QFETCH(QString, email);
        QFETCH(int, cooldown);
        QFETCH(QString, info);
        signInUnverified();
        _env->server.on(
            "POST", "/api/v1/auth/email/resend",
            Answer::json(
                200,
                QJsonObject{{"data", QJsonObject{{"emailVerified", false}, {"resendInSeconds", resendInSeconds}}}}));
        _router->go(QStringLiteral("/verify-email"));
        // Confirms that the guard lets an unverified session stay on this page before the form
        // relies on it.
        QCOMPARE(_router->path(), QStringLiteral("/verify-email"));
        // A tick far beyond the test's length: the figure seen is the server's.
        VerifyEmailForm form(auth(), PageRoute(*_router, QStringLiteral("/verify-email")), email, 1h);
        form.resend();
        QVERIFY(form.sending());
        QTRY_VERIFY(!form.sending());
        QCOMPARE(form.cooldown(), cooldown);
        QCOMPARE(form.ticking(), cooldown > 0);
        QCOMPARE(form.info(), info);
        QCOMPARE(form.error(), QString());
    }

    void codeNeedsFourDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        // Only digits count: "1 2-3" gives 123, one too few, while "12a34" gives 1234 and is sent
        // in that cleaned form.
        QTest::newRow("three digits") << "1 2-3" << false;
        QTest::newRow("four digits") << "12a34" << true;
    }
    void codeNeedsFourDigits()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        signInUnverified();
        _env->server.on(
            "POST", "/api/v1/auth/email/verify",
            Answer::json(200,
                         QJsonObject{{"data", QJsonObject{{"email", "a@tessaro.test"}, {"emailVerified", true}}}}));
        _router->go(QStringLiteral("/verify-email"));
        VerifyEmailForm form(auth(), PageRoute(*_router, QStringLiteral("/verify-email")), QString(), 1h);
        form.submit(typed);
        if (!sent) {
            QCOMPARE(form.error(), QStringLiteral("Enter the code from the email."));
            QCOMPARE(_env->server.requests().size(), 0);
            // A short code is refused on the spot, so there is no answer to wait for and no move
            // to check.
            return;
        }
        QTRY_COMPARE(_router->path(), QStringLiteral("/home"));
        QCOMPARE(QJsonDocument::fromJson(_env->server.last().body).object().value("code").toString(),
                 QStringLiteral("1234"));
    }

    void splashWaitsForTheFlagToBeKnown_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("destination");
        // A first run reads false, the flag's initial value: known, though nothing changed.
        QTest::newRow("first run") << false << false << "/onboarding";
        QTest::newRow("onboarded") << true << false << "/login";
        QTest::newRow("onboarded and signed in") << true << true << "/home";
    }
    void splashWaitsForTheFlagToBeKnown()
    {
        QFETCH(bool, onboarded);
        QFETCH(bool, signedIn);
        QFETCH(QString, destination);
        // The flag and the session must be in place before the cubit and StartDestination are
        // created below, since these start from what is stored.
        if (onboarded)
            QCoro::waitFor(LocalStore::instance().put(QStringLiteral("onboard"), true));
        if (signedIn)
            _env->signIn();
        OnboardingCubit onboarding;
        // Nothing is called on this object: it picks the destination by itself once the flag is
        // known, so it has to stay alive until the path has changed.
        StartDestination start(onboarding, _env->services.get<SessionStore>(),
                               PageRoute(*_router, QStringLiteral("/")));
        QTRY_COMPARE(_router->path(), destination);
    }

private:
    // Looked up in the current test's environment at each call; the reference is not valid beyond
    // that test's cleanup.
    AuthService& auth() { return _env->services.get<AuthService>(); }

    std::unique_ptr<ApiTestEnv> _env;
    std::unique_ptr<AppRouter> _router;
};

QTEST_GUILESS_MAIN(TestEntryForms)
#include "tst_entry_forms.moc"
