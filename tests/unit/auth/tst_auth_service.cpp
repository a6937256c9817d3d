/*
 * Drives AuthService against a local HTTP server and checks three things: the result returned, the
 * requests sent and what SessionStore holds afterwards. Every test row starts from a new store,
 * server and set of services, with Google sign-in scripted and the attestation browser replaced by
 * an opener the fixture owns. A test usually stores an old session, scripts the server's answers
 * and then blocks on the coroutine with QCoro::waitFor. Because the old session has recognisable
 * values, the checks can tell a record that was kept from one that was replaced or cleared.
 */
#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/async/detached.h"
#include "core/network/api_client.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/device/device_info_service.h"
#include "core/services/security/attestation_service.h"
#include "core/services/vpn/vpn_disclosure.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"
#include "support/browser_url_opener.h"
#include "support/temp_store.h"
#include "support/test_http_server.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QtTest>

using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

namespace {

// Google's service with a scripted outcome; the browser flow itself is covered on its own.
class ScriptedGoogle : public GoogleAuthService {
public:
    // Returned by signIn() as it stands at the time of the call, so a test must set it beforehand.
    // Left default-constructed, it means a failure without a reason.
    GoogleSignInOutcome outcome;
    int signOuts = 0;
    QCoro::Task<GoogleSignInOutcome> signIn() override { co_return outcome; }
    QCoro::Task<> signOut() override
    {
        ++signOuts;
        co_return;
    }
};

// Successful answers carry their content under "data"; apiError() below puts its fields at the top
// level instead.
Answer data(const QJsonValue& value)
{
    return Answer::json(200, QJsonObject{{"data", value}});
}

Answer apiError(int status, const QString& code, const QString& message, const QJsonObject& errors = {})
{
    QJsonObject error{{"code", code}, {"message", message}};
    // An empty `errors` leaves the key out altogether, so the row without field errors tests a
    // missing key and not an empty object.
    if (!errors.isEmpty())
        error.insert("errors", errors);
    return Answer::json(status, error);
}

// The starting record of signIn(). Its values differ from those the scripted answers bring, for
// example maxDevices 5 here against 10 in the profile sync, so a comparison shows which record
// survived.
const QJsonObject storedUser{{"email", "old@example.com"},
                             {"name", "Old"},
                             {"emailVerified", false},
                             {"entitlements", QJsonObject{{"maxDevices", 5}}}};

} // namespace

// QtTest stores column values through the meta-type system; these declarations let the types be
// used with addColumn and QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(GoogleSignInOutcome)
Q_DECLARE_METATYPE(AuthResult)
Q_DECLARE_METATYPE(EmailCodeRequest)
Q_DECLARE_METATYPE(TestHttpServer::Answer)

class TestAuthService : public QObject {
    Q_OBJECT
private slots:
    // QtTest finds these slots by name. It runs init() and cleanup() around every data row, not
    // just once per function, and a slot ending in _data fills the table for the slot named
    // without that ending.
    void init();
    void cleanup();
    void sessionAnswers_data();
    void sessionAnswers();
    void failuresBecomeMessages_data();
    void failuresBecomeMessages();
    void firstListedFieldSpeaks();
    void signUpBodies_data();
    void signUpBodies();
    void attestationRetry_data();
    void attestationRetry();
    void socialSignIn_data();
    void socialSignIn();
    void requestEmailCode_data();
    void requestEmailCode();
    void verifyEmailCodeKeepsEntitlements_data();
    void verifyEmailCodeKeepsEntitlements();
    void syncProfile_data();
    void syncProfile();
    void profileSyncOutlivingItsSessionIsDropped();
    void updateProfile_data();
    void updateProfile();
    void signOutClearsWhateverTheServerSays_data();
    void signOutClearsWhateverTheServerSays();
    void deleteAccount_data();
    void deleteAccount();

private:
    // Writes the session directly into SessionStore without going through login(). The token has
    // no expiry, so an expiry found later must come from the answer under test.
    void signIn(const QJsonObject& user = storedUser)
    {
        QCoro::waitFor(SessionStore::instance().saveSession(QStringLiteral("old-token"), std::nullopt, user,
                                                            QJsonObject{{"id", "dev-old"}}));
    }
    // Whether the server was reachable decides the failure kind of the next requests.
    void takeServerDown() { _server.reset(); }
    // A missing user reads as an empty object, which is what the signed-out row of syncProfile()
    // expects.
    QJsonObject storedRecord() const { return SessionStore::instance().user().value_or(QJsonObject()); }
    // The service under test over the services the test put in place.
    std::unique_ptr<AuthService> makeAuth()
    {
        // The collaborators are looked up now, so a service replaced later is not picked up by an
        // AuthService that already exists. A test that replaces one has to call this again.
        return std::make_unique<AuthService>(
            AuthService::Collaborators{_services->get<SessionStore>(), _services->get<DeviceInfoService>(),
                                       _services->get<BootstrapService>(), _services->get<AttestationService>(),
                                       _services->get<GoogleAuthService>(), _services->get<AppleAuthService>()});
    }

    std::unique_ptr<TempStore> _store;
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<BrowserUrlOpener> _browser;
    std::unique_ptr<AppServices> _services;
    ScriptedGoogle* _google = nullptr; // held by _services
    std::unique_ptr<AuthService> _auth;
};

void TestAuthService::init()
{
    _store = std::make_unique<TempStore>();
    _server = std::make_unique<TestHttpServer>();
    _browser = std::make_unique<BrowserUrlOpener>();
    // The locator is shared by the whole process, so it is emptied before this row's client is
    // registered.
    sl.reset();
    ApiClient::Settings settings;
    settings.baseUrl = _server->baseUrl();
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings));
    _services = std::make_unique<AppServices>();
    AttestationService::Options options;
    // A plain pointer to an object the fixture owns: `_browser` has to outlive the attestation
    // service, which cleanup() ensures by its order.
    options.opener = _browser.get();
    options.challengeIdleTimeout = 5s;
    _services->replace(std::make_unique<AttestationService>(options));
    auto google = std::make_unique<ScriptedGoogle>();
    _google = google.get();
    // The base type is spelled out because makeAuth() asks for GoogleAuthService; deduced from the
    // argument, the type would be ScriptedGoogle.
    _services->replace<GoogleAuthService>(std::move(google));
    _auth = makeAuth();
    // The hosted challenge page sends the browser straight back with a token.
    _server->on("GET", "/challenge", [](const TestHttpServer::Received& r) {
        // The redirect address is fully decoded so that it parses as a URL of its own. The state
        // stays encoded because it is pasted into a new query: a state of "a&b" arrives as "a%26b"
        // and goes back the same way, whereas decoded it would split into two parameters.
        // setQuery() replaces any query the redirect address had.
        QUrl back(r.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        back.setQuery(QStringLiteral("state=%1&token=human")
                          .arg(r.query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded)));
        return Answer::empty(302).withHeader("Location", back.toEncoded());
    });
}

// Takes things down from user to used: AuthService before the services it was built over, and
// those before the browser opener they point to. `_google` is cleared because its object goes with
// the services. `_server` may already be empty after takeServerDown(), and resetting it again does
// nothing.
void TestAuthService::cleanup()
{
    _auth.reset();
    _google = nullptr;
    _services.reset();
    sl.reset();
    _browser.reset();
    _server.reset();
    _store.reset();
}

void TestAuthService::sessionAnswers_data()
{
    QTest::addColumn<QJsonObject>("answer"); // the envelope's data object
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("token"); // stored token afterwards
    QTest::addColumn<bool>("hasExpiry");
    QTest::addColumn<QString>("email"); // stored user's e-mail afterwards
    QTest::addColumn<QString>("deviceId");

    const QJsonObject user{{"email", "ada@example.com"}, {"emailVerified", true}};
    const QJsonObject device{{"id", "dev-9"}};
    QTest::newRow("full answer") << QJsonObject{{"token", "t1"},
                                                {"expiresAt", "2030-01-02T03:04:05.000Z"},
                                                {"user", user},
                                                {"device", device}}
                                 << true << "t1" << true << "ada@example.com"
                                 << "dev-9";
    QTest::newRow("token missing") << QJsonObject{{"user", user}} << false << "old-token" << false << "old@example.com"
                                   << "dev-old";
    QTest::newRow("token null") << QJsonObject{{"token", QJsonValue::Null}, {"user", user}} << false << "old-token"
                                << false << "old@example.com"
                                << "dev-old";
    QTest::newRow("token empty") << QJsonObject{{"token", ""}, {"user", user}} << false << "old-token" << false
                                 << "old@example.com"
                                 << "dev-old";
    // A number is accepted as a token and stored as its text, 12345 becoming "12345". The answer
    // has neither user nor device, so both remain the old ones.
    QTest::newRow("numeric token as text")
        << QJsonObject{{"token", 12345}} << true << "12345" << false << "old@example.com"
        << "dev-old";
    // An unreadable expiry does not spoil the sign-in: the token is stored and the expiry is
    // treated as absent.
    QTest::newRow("expiry not a date") << QJsonObject{{"token", "t2"}, {"expiresAt", "soon"}} << true << "t2" << false
                                       << "old@example.com"
                                       << "dev-old";
    QTest::newRow("user not an object") << QJsonObject{{"token", "t3"}, {"user", "ada"}} << true << "t3" << false
                                        << "old@example.com"
                                        << "dev-old";
    QTest::newRow("device id null") << QJsonObject{{"token", "t4"}, {"device", QJsonObject{{"id", QJsonValue::Null}}}}
                                    << true << "t4" << false << "old@example.com"
                                    << "dev-old";
    // The device id is converted like the token, 77 becoming "77", whereas the null id in the row
    // above counts as no id.
    QTest::newRow("numeric device id") << QJsonObject{{"token", "t5"}, {"device", QJsonObject{{"id", 77}}}} << true
                                       << "t5" << false << "old@example.com"
                                       << "77";
}

void TestAuthService::sessionAnswers()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, ok);
    QFETCH(QString, token);
    QFETCH(bool, hasExpiry);
    QFETCH(QString, email);
    QFETCH(QString, deviceId);
    signIn();
    _server->on("POST", "/api/v1/auth/login", data(answer));

    const AuthResult result = QCoro::waitFor(_auth->login(QStringLiteral("ada@example.com"), QStringLiteral("pw")));

    QCOMPARE(result.ok, ok);
    QCOMPARE(result, ok ? AuthResult::success() : AuthResult::noSessionToken());
    QCOMPARE(SessionStore::instance().token(), token);
    // Read from LocalStore under its key, because the test needs to know whether an expiry was
    // written. A missing value, a value of another type and an empty string all count as none.
    QCOMPARE(LocalStore::instance().get(QStringLiteral("tokenExpiresAt")).isString()
                 && !LocalStore::instance().get(QStringLiteral("tokenExpiresAt")).toString().isEmpty(),
             hasExpiry);
    QCOMPARE(storedRecord().value("email").toString(), email);
    QCOMPARE(SessionStore::instance().deviceId(), deviceId);
    const QJsonObject sent = _server->last().json().toObject();
    QCOMPARE(sent.value("email").toString(), QStringLiteral("ada@example.com"));
    QCOMPARE(sent.value("password").toString(), QStringLiteral("pw"));
    // The device description goes along with a login, while an attestation must not, even as an
    // empty entry.
    QVERIFY(sent.value("device").toObject().contains("installationId"));
    QVERIFY(!sent.contains("attestation"));
}

// The message comes from the field errors only for the validation and blocked-domain codes; with
// another code the API's own message is used even when field errors are present.
void TestAuthService::failuresBecomeMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QJsonObject>("errors");
    QTest::addColumn<QString>("message");

    QTest::newRow("validation: first message of the first field")
        << 422 << "VALIDATION_FAILED" << QJsonObject{{"email", QJsonArray{"Email is taken.", "Too long."}}}
        << "Email is taken.";
    QTest::newRow("validation without field errors") << 422 << "VALIDATION_FAILED" << QJsonObject() << "Invalid input.";
    // QJsonObject keeps its keys sorted, so "email" is the first field here. Its list is empty,
    // and the message falls back to the API's text instead of moving on to "Short." under
    // "password".
    QTest::newRow("validation with an empty first list")
        << 422 << "VALIDATION_FAILED" << QJsonObject{{"email", QJsonArray{}}, {"password", QJsonArray{"Short."}}}
        << "Invalid input.";
    QTest::newRow("blocked domain") << 422 << "EMAIL_DOMAIN_BLOCKED"
                                    << QJsonObject{{"email", QJsonArray{"This domain is not allowed."}}}
                                    << "This domain is not allowed.";
    QTest::newRow("other code: the API's words")
        << 401 << "INVALID_CREDENTIALS" << QJsonObject{{"email", QJsonArray{"ignored"}}} << "Invalid input.";
}

void TestAuthService::failuresBecomeMessages()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QJsonObject, errors);
    QFETCH(QString, message);
    _server->on("POST", "/api/v1/auth/login", apiError(status, code, QStringLiteral("Invalid input."), errors));

    const AuthResult result = QCoro::waitFor(_auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));

    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(result.code, code);
    QCOMPARE(result.fieldErrors.size(), errors.size());
    // All messages of every field must survive in the result, including those that the chosen
    // message leaves out, such as "Too long." in the first row.
    for (auto it = errors.begin(); it != errors.end(); ++it)
        QCOMPARE(QJsonArray::fromStringList(result.fieldErrors.value(it.key())), it.value().toArray());
    // No session was stored before the call, so this shows that a failed login does not create
    // one.
    QVERIFY(!SessionStore::instance().isLoggedIn());

    // A value that is no failure kind at all still gives a message.
    QCOMPARE(AuthService::_failure(std::make_exception_ptr(42)),
             AuthResult::failure(QStringLiteral("Something went wrong.")));
}

// The message shown is the first one of the field the API listed first, whatever the
// alphabet says; the screens' error lines keep that order too.
void TestAuthService::firstListedFieldSpeaks()
{
    // Written as raw text because a QJsonObject would sort the keys and lose the order under test:
    // "password" is listed first but comes last alphabetically. "age" holds a bare string instead
    // of a list and must still count as a field.
    _server->on("POST", "/api/v1/auth/login",
                Answer::text(422,
                             "{\"message\":\"Invalid input.\",\"code\":\"VALIDATION_FAILED\",\"errors\":"
                             "{\"password\":[\"Too short.\"],\"email\":[\"Email is taken.\"],\"age\":\"Too young.\"}}",
                             "application/json"));

    const AuthResult result = QCoro::waitFor(_auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));

    QCOMPARE(result.message, QStringLiteral("Too short."));
    QCOMPARE(result.fieldNames(), (QStringList{"password", "email", "age"}));
    QCOMPARE(result.firstError(), QStringLiteral("Too short."));
    QCOMPARE(result.firstFieldError(QStringLiteral("email")), QStringLiteral("Email is taken."));
}

void TestAuthService::signUpBodies_data()
{
    QTest::addColumn<bool>("social");
    QTest::addColumn<QString>("name");         // "<none>": absent
    QTest::addColumn<QJsonObject>("expected"); // the body without `device`
    QTest::newRow("register with name") << false << "Ada"
                                        << QJsonObject{{"email", "a@b.c"}, {"password", "pw"}, {"name", "Ada"}};
    // An empty name is treated like an absent one: the key is left out of the body and not sent as
    // "".
    QTest::newRow("register with empty name") << false << "" << QJsonObject{{"email", "a@b.c"}, {"password", "pw"}};
    QTest::newRow("register without name") << false << "<none>" << QJsonObject{{"email", "a@b.c"}, {"password", "pw"}};
    QTest::newRow("social with name") << true << "Ada"
                                      << QJsonObject{{"provider", "FIREBASE"}, {"idToken", "fb"}, {"name", "Ada"}};
    QTest::newRow("social without name") << true << "<none>"
                                         << QJsonObject{{"provider", "FIREBASE"}, {"idToken", "fb"}};
}

void TestAuthService::signUpBodies()
{
    QFETCH(bool, social);
    QFETCH(QString, name);
    QFETCH(QJsonObject, expected);
    // The column is a plain string and the empty string is a case of its own, so a marker text
    // stands for "no name" and is turned into nullopt here.
    const auto optionalName = name == u"<none>" ? std::nullopt : std::optional(name);
    // The wildcard serves both register and social; which of them was called is checked through
    // the path of the last request.
    _server->on("POST", "/api/v1/auth/*", data(QJsonObject{{"token", "t"}}));
    const AuthResult result = social
        ? QCoro::waitFor(_auth->social(QStringLiteral("fb"), optionalName))
        : QCoro::waitFor(_auth->registerAccount(QStringLiteral("a@b.c"), optionalName, QStringLiteral("pw")));
    QVERIFY(result.ok);
    QCOMPARE(_server->last().path,
             social ? QStringLiteral("/api/v1/auth/social") : QStringLiteral("/api/v1/auth/register"));
    QJsonObject sent = _server->last().json().toObject();
    // take() checks the device entry and removes it in one step, so the comparison below covers
    // everything else in the body and fails on any extra key.
    QVERIFY(sent.take("device").isObject());
    QCOMPARE(sent, expected); // no `attestation`: none is required
    // An opened address would mean that a challenge had been started although none is required.
    QVERIFY(_browser->opened.isEmpty());
}

void TestAuthService::attestationRetry_data()
{
    QTest::addColumn<QString>("operation");    // register, social, login
    QTest::addColumn<bool>("requiredAtFirst"); // the configuration in force asks for attestation
    QTest::addColumn<bool>("requiredAfterRefresh");
    QTest::addColumn<bool>("secondAnswerOk");
    QTest::addColumn<int>("requests");      // sign-in requests sent
    QTest::addColumn<QString>("code");      // the result's code
    QTest::addColumn<bool>("attestedLast"); // the last request carried an attestation

    // Traced: the first POST goes without attestation and gets 403, the bootstrap refresh switches
    // the requirement on, the challenge yields a token, and the second POST carries it and
    // succeeds. That makes two sign-in requests and an empty code.
    QTest::newRow("register: refresh, attest, send again") << "register" << false << true << true << 2 << "" << true;
    QTest::newRow("social: refresh, attest, send again") << "social" << false << true << true << 2 << "" << true;
    // The refresh still asks for no attestation, so a second attempt would be the same as the
    // first and is not sent.
    QTest::newRow("register: nothing to attest after refresh")
        << "register" << false << false << true << 1 << "ATTESTATION_REQUIRED" << false;
    // The first request already carried an attestation, so its refusal is final: there is no
    // refresh and no second attempt.
    QTest::newRow("register: attested and still refused")
        << "register" << true << true << true << 1 << "ATTESTATION_REQUIRED" << true;
    // The retry happens once. A second refusal is returned to the caller and does not start
    // another round.
    QTest::newRow("register: second answer refused too")
        << "register" << false << true << false << 2 << "ATTESTATION_REQUIRED" << true;
    QTest::newRow("login never attests") << "login" << false << true << true << 1 << "ATTESTATION_REQUIRED" << false;
}

void TestAuthService::attestationRetry()
{
    QFETCH(QString, operation);
    QFETCH(bool, requiredAtFirst);
    QFETCH(bool, requiredAfterRefresh);
    QFETCH(bool, secondAnswerOk);
    QFETCH(int, requests);
    QFETCH(QString, code);
    QFETCH(bool, attestedLast);

    // The attestation switches follow the configuration document the service last served.
    bool required = requiredAtFirst;
    AttestationService::Options options;
    options.opener = _browser.get();
    // Both this lambda and the bootstrap handler capture `required` by reference, so a change made
    // while serving the bootstrap request is seen the next time the settings are asked for.
    options.settings = [&] {
        return AttestationSettings{required, QStringLiteral("TURNSTILE"), _server->url("/challenge").toString()};
    };
    _services->replace(std::make_unique<AttestationService>(options));
    // The AuthService from init() was built with the previous attestation service, so a new one is
    // made after the replacement.
    _auth = makeAuth();
    // The document served is empty; what matters is the side effect of flipping the switch at the
    // moment the client refreshes.
    _server->on("GET", "/api/v1/bootstrap", [&](const TestHttpServer::Received&) {
        required = requiredAfterRefresh;
        return data(QJsonObject());
    });
    const QString path = QStringLiteral("/api/v1/auth/") + operation;
    int answered = 0;
    _server->on("POST", path, [&](const TestHttpServer::Received&) {
        ++answered;
        // The first sign-in request is refused in every row, so `secondAnswerOk` matters only if
        // there is a second one.
        if (answered == 1 || !secondAnswerOk)
            return apiError(403, QStringLiteral("ATTESTATION_REQUIRED"), QStringLiteral("Verification required."));
        return data(QJsonObject{{"token", "fresh"}});
    });

    AuthResult result;
    if (operation == u"register")
        result = QCoro::waitFor(_auth->registerAccount(QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw")));
    else if (operation == u"social")
        result = QCoro::waitFor(_auth->social(QStringLiteral("fb"), std::nullopt));
    else
        result = QCoro::waitFor(_auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));

    QCOMPARE(_server->count(path), requests);
    // A refresh is expected only when an unattested register or social request was refused: one
    // for "register" with requiredAtFirst false, none when it is true, and none for login in
    // either case.
    QCOMPARE(_server->count("/api/v1/bootstrap"), !requiredAtFirst && operation != u"login" ? 1 : 0);
    QCOMPARE(result.code, code);
    QCOMPARE(result.ok, code.isEmpty());
    if (!result.ok)
        QCOMPARE(result.message, QStringLiteral("Verification required."));
    // This is the last request of any kind. Where the refresh leads to no retry, it is the
    // bootstrap request and not a sign-in, and it has no attestation either.
    const QJsonObject last = _server->last().json().toObject();
    QCOMPARE(last.contains("attestation"), attestedLast);
    // "human" is the token that the challenge page set up in init() puts into its redirect, so
    // this shows that the value made the whole trip through the browser.
    if (attestedLast)
        QCOMPARE(last.value("attestation").toObject(), QJsonObject({{"type", "TURNSTILE"}, {"token", "human"}}));
    QCOMPARE(SessionStore::instance().isLoggedIn(), result.ok);
}

// `signOuts` is 1 only where Google succeeded and the API then refused the token: the Google
// session is ended so that it does not remain without an application session. If Google itself
// fails or is cancelled, the API is not asked at all.
void TestAuthService::socialSignIn_data()
{
    QTest::addColumn<bool>("apple");
    QTest::addColumn<GoogleSignInOutcome>("outcome");
    QTest::addColumn<bool>("apiAccepts");
    QTest::addColumn<AuthResult>("expected");
    QTest::addColumn<int>("socialRequests");
    QTest::addColumn<int>("signOuts");

    const auto token = GoogleSignInOutcome::success(QStringLiteral("fb-token"), QStringLiteral("Ada"));
    QTest::newRow("google signed in") << false << token << true << AuthResult::success() << 1 << 0;
    QTest::newRow("google: API rejects the token")
        << false << token << false
        << AuthResult::failure(QStringLiteral("Token rejected."), QStringLiteral("INVALID_TOKEN")) << 1 << 1;
    QTest::newRow("google cancelled") << false << GoogleSignInOutcome::cancel() << true << AuthResult::cancelled() << 0
                                      << 0;
    QTest::newRow("google failed with a reason")
        << false << GoogleSignInOutcome::failure(QStringLiteral("Could not open the browser.")) << true
        << AuthResult::failure(QStringLiteral("Could not open the browser.")) << 0 << 0;
    // The default outcome is neither a success nor a cancellation and has no message, so the
    // service has to supply its own text.
    QTest::newRow("google failed without a reason")
        << false << GoogleSignInOutcome{} << true << AuthResult::failure(QStringLiteral("Google sign-in failed.")) << 0
        << 0;
    QTest::newRow("apple on the desktop")
        << true << GoogleSignInOutcome{} << true
        << AuthResult::failure(QStringLiteral("Sign in with Apple is not available on this device.")) << 0 << 0;
}

void TestAuthService::socialSignIn()
{
    QFETCH(bool, apple);
    QFETCH(GoogleSignInOutcome, outcome);
    QFETCH(bool, apiAccepts);
    QFETCH(AuthResult, expected);
    QFETCH(int, socialRequests);
    QFETCH(int, signOuts);
    _google->outcome = outcome;
    // Scripted in every row, including those that expect no request, so a count of 0 comes from
    // the client's restraint and not from a missing route.
    _server->on("POST", "/api/v1/auth/social",
                apiAccepts ? data(QJsonObject{{"token", "t"}})
                           : apiError(401, QStringLiteral("INVALID_TOKEN"), QStringLiteral("Token rejected.")));

    const AuthResult result = QCoro::waitFor(apple ? _auth->signInWithApple() : _auth->signInWithGoogle());

    QCOMPARE(result, expected);
    QCOMPARE(_server->count("/api/v1/auth/social"), socialRequests);
    QCOMPARE(_google->signOuts, signOuts);
    if (socialRequests > 0) {
        const QJsonObject sent = _server->last().json().toObject();
        QCOMPARE(sent.value("idToken").toString(), QStringLiteral("fb-token"));
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Ada"));
    }
}

// The record stored beforehand has emailVerified false, so `storedVerified` is true only if the
// answer was written to the session.
void TestAuthService::requestEmailCode_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<EmailCodeRequest>("expected");
    QTest::addColumn<bool>("storedVerified");

    QTest::newRow("already verified") << data(QJsonObject{{"emailVerified", true}})
                                      << EmailCodeRequest::verifiedAlready() << true;
    // The wait is cut to whole seconds, not rounded: 29.7 gives 29.
    QTest::newRow("fractional wait truncated")
        << data(QJsonObject{{"resendInSeconds", 29.7}, {"expiresAt", "2030-05-06T07:08:09Z"}, {"codeLength", 6}})
        << EmailCodeRequest{true, std::nullopt, QString(), QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9), Qt::UTC),
                            29,   false}
        << false;
    // Without a stated wait the result holds 60 seconds, and an expiry that is not a date becomes
    // nullopt without failing the request. The rate-limited row below ends with the same 60.
    QTest::newRow("no wait given, bad expiry")
        << data(QJsonObject{{"expiresAt", "later"}})
        << EmailCodeRequest{true, std::nullopt, QString(), std::nullopt, 60, false} << false;
    QTest::newRow("rate limited")
        << apiError(429, QStringLiteral("RATE_LIMITED"), QStringLiteral("Slow down."))
        << EmailCodeRequest{false, QStringLiteral("Slow down."), QStringLiteral("RATE_LIMITED"), std::nullopt, 60,
                            false}
        << false;
}

void TestAuthService::requestEmailCode()
{
    QFETCH(Answer, answer);
    QFETCH(EmailCodeRequest, expected);
    QFETCH(bool, storedVerified);
    signIn();
    _server->on("POST", "/api/v1/auth/email/resend", answer);
    const EmailCodeRequest result = QCoro::waitFor(_auth->requestEmailCode());
    QCOMPARE(result, expected);
    // The request has no body at all, not even an empty JSON object.
    QCOMPARE(_server->last().body, QByteArray());
    QCOMPARE(SessionStore::instance().isEmailVerified(), storedVerified);
}

void TestAuthService::verifyEmailCodeKeepsEntitlements_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QJsonObject>("expected");
    QJsonObject verified = storedUser;
    verified.insert("emailVerified", true);
    // An empty answer is still a success: the stored record stays and only its flag turns true.
    QTest::newRow("empty answer: flag set") << QJsonObject() << verified;
    // The new record replaces the old one, so the name "Old" disappears. Only the entitlements,
    // which this answer does not contain, are carried over from the stored record.
    QTest::newRow("new record, entitlements kept")
        << QJsonObject{{"email", "new@example.com"}, {"emailVerified", true}}
        << QJsonObject{
               {"email", "new@example.com"}, {"emailVerified", true}, {"entitlements", storedUser["entitlements"]}};
}

void TestAuthService::verifyEmailCodeKeepsEntitlements()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QJsonObject, expected);
    signIn();
    _server->on("POST", "/api/v1/auth/email/verify", data(answer));
    QCOMPARE(QCoro::waitFor(_auth->verifyEmailCode(QStringLiteral("123456"))), AuthResult::success());
    // The whole body is compared, so nothing but the code may be sent.
    QCOMPARE(_server->last().json().toObject(), QJsonObject({{"code", "123456"}}));
    QCOMPARE(storedRecord(), expected);
}

// `requests` counts everything the server receives, which also shows the order of the calls: the
// entitlements are asked for only after a profile that is usable. An empty or failed profile
// therefore ends the sync after one request.
void TestAuthService::syncProfile_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<Answer>("me");
    QTest::addColumn<Answer>("entitlements");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject fresh{{"email", "ada@example.com"}, {"name", "Ada"}};
    QJsonObject withEntitlements = fresh;
    withEntitlements.insert("entitlements", QJsonObject{{"maxDevices", 10}});
    QTest::newRow("signed out: nothing sent")
        << false << data(fresh) << data(QJsonObject{{"maxDevices", 10}}) << 0 << QJsonObject();
    QTest::newRow("both answer") << true << data(fresh) << data(QJsonObject{{"maxDevices", 10}}) << 2
                                 << withEntitlements;
    // The new profile is stored although the second request failed. The old maxDevices 5 is not
    // carried over, unlike after verifying an e-mail code.
    QTest::newRow("entitlements fail: saved without them")
        << true << data(fresh) << apiError(500, QStringLiteral("INTERNAL"), QStringLiteral("Oops.")) << 2 << fresh;
    QTest::newRow("empty profile: nothing stored")
        << true << data(QJsonObject()) << data(QJsonObject()) << 1 << storedUser;
    QTest::newRow("profile fails: record kept")
        << true << apiError(500, QStringLiteral("INTERNAL"), QStringLiteral("Oops.")) << data(QJsonObject()) << 1
        << storedUser;
}

void TestAuthService::syncProfile()
{
    QFETCH(bool, signedIn);
    QFETCH(Answer, me);
    QFETCH(Answer, entitlements);
    QFETCH(int, requests);
    QFETCH(QJsonObject, expected);
    if (signedIn)
        signIn();
    _server->on("GET", "/api/v1/me", me);
    _server->on("GET", "/api/v1/me/entitlements", entitlements);
    // syncProfile() returns no result, and the wait must end normally even in the rows where the
    // server fails. The request count and the stored record are the only evidence.
    QCoro::waitFor(_auth->syncProfile());
    QCOMPARE(_server->requests().size(), requests);
    QCOMPARE(storedRecord(), expected);
}

void TestAuthService::profileSyncOutlivingItsSessionIsDropped()
{
    signIn();
    // The user signs out while the profile is on its way; the sign-out is complete
    // before the answer arrives.
    _server->on("GET", "/api/v1/me", [](const TestHttpServer::Received&) {
        // The handler is not a coroutine and cannot wait for clear(), so the clearing is started
        // detached and the answer is held back for 100 ms to let it finish. The answer names the
        // same e-mail as the stored user, so comparing addresses would not reveal that the session
        // has ended.
        startDetached(SessionStore::instance().clear(), lcAuth(), "test sign-out");
        return data(QJsonObject{{"email", "old@example.com"}}).withDelay(100);
    });
    _server->on("GET", "/api/v1/me/entitlements", data(QJsonObject()));
    QCoro::waitFor(_auth->syncProfile());
    QVERIFY(!SessionStore::instance().isLoggedIn());
    QCOMPARE(SessionStore::instance().user(), std::nullopt);
}

// `sent` is the whole request body and `stored` the whole record afterwards. The record is taken
// from the answer, not from the arguments, with the stored entitlements added.
void TestAuthService::updateProfile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QJsonObject>("sent");
    QTest::addColumn<AuthResult>("expected");
    QTest::addColumn<QJsonObject>("stored");

    QTest::newRow("both set, entitlements kept")
        << "Ada"
        << "GB" << QJsonObject{{"name", "Ada"}, {"country", "GB"}} << QJsonObject{{"name", "Ada"}, {"country", "GB"}}
        << AuthResult::success()
        << QJsonObject{{"name", "Ada"}, {"country", "GB"}, {"entitlements", storedUser["entitlements"]}};
    // Empty fields are sent as explicit nulls and not left out. The answer holds only a null name,
    // so the stored record has no country key even though one was sent.
    QTest::newRow("both empty: sent as null")
        << ""
        << "" << QJsonObject{{"name", QJsonValue::Null}}
        << QJsonObject{{"name", QJsonValue::Null}, {"country", QJsonValue::Null}} << AuthResult::success()
        << QJsonObject{{"name", QJsonValue::Null}, {"entitlements", storedUser["entitlements"]}};
    // An answer without profile data is reported as a failure even though the HTTP status is a
    // success, and the stored record stays untouched.
    QTest::newRow("no profile in the answer")
        << "Ada"
        << "" << QJsonObject() << QJsonObject{{"name", "Ada"}, {"country", QJsonValue::Null}} << AuthResult::noProfile()
        << storedUser;
}

void TestAuthService::updateProfile()
{
    QFETCH(QString, name);
    QFETCH(QString, country);
    QFETCH(QJsonObject, answer);
    QFETCH(QJsonObject, sent);
    QFETCH(AuthResult, expected);
    QFETCH(QJsonObject, stored);
    signIn();
    _server->on("PATCH", "/api/v1/me", data(answer));
    QCOMPARE(QCoro::waitFor(_auth->updateProfile(name, country)), expected);
    QCOMPARE(_server->last().json().toObject(), sent);
    QCOMPARE(storedRecord(), stored);
}

// Every row expects the same local outcome, which is why there is no column for it: signing out
// must work on the device even if the server never learns of it.
void TestAuthService::signOutClearsWhateverTheServerSays_data()
{
    QTest::addColumn<bool>("everywhere");
    QTest::addColumn<int>("status"); // 0: server unreachable
    QTest::newRow("session ended") << false << 204;
    QTest::newRow("server error") << false << 500;
    QTest::newRow("server unreachable") << false << 0;
    QTest::newRow("everywhere") << true << 204;
    QTest::newRow("everywhere, server unreachable") << true << 0;
}

void TestAuthService::signOutClearsWhateverTheServerSays()
{
    QFETCH(bool, everywhere);
    QFETCH(int, status);
    signIn();
    // The two paths differ by one letter: "sessions" ends all of them, "session" the current one.
    const QString path = everywhere ? QStringLiteral("/api/v1/auth/sessions") : QStringLiteral("/api/v1/auth/session");
    if (status == 0)
        takeServerDown();
    else
        _server->on("DELETE", path, Answer::empty(status));
    QCoro::waitFor(everywhere ? _auth->logoutEverywhere() : _auth->logout());
    // With status 0 the server object is gone, so its requests cannot be counted.
    if (status != 0)
        QCOMPARE(_server->count(path), 1);
    QVERIFY(!SessionStore::instance().isLoggedIn());
    QCOMPARE(SessionStore::instance().user(), std::nullopt);
    QCOMPARE(SessionStore::instance().deviceId(), std::nullopt);
    // The Google session is ended exactly once as well, whether or not the API call succeeded.
    QCOMPARE(_google->signOuts, 1);
}

// Unlike signing out, deletion needs the server's agreement: if it refuses or cannot be reached,
// the local session stays.
void TestAuthService::deleteAccount_data()
{
    QTest::addColumn<int>("status"); // 0: server unreachable
    QTest::addColumn<bool>("ok");
    QTest::newRow("deleted") << 200 << true;
    QTest::newRow("refused") << 409 << false;
    QTest::newRow("server unreachable") << 0 << false;
}

void TestAuthService::deleteAccount()
{
    QFETCH(int, status);
    QFETCH(bool, ok);
    signIn();
    // Accepted beforehand so that the last check means something: without it the consent would be
    // absent in the successful row anyway.
    QCoro::waitFor(VpnDisclosure::accept());
    if (status == 0)
        takeServerDown();
    else
        _server->on("DELETE", "/api/v1/me",
                    status == 200
                        ? Answer::empty(200)
                        : apiError(status, QStringLiteral("HAS_SUBSCRIPTION"), QStringLiteral("Cancel first.")));
    const AuthResult result = QCoro::waitFor(_auth->deleteAccount());
    QCOMPARE(result.ok, ok);
    if (status == 409)
        QCOMPARE(result, AuthResult::failure(QStringLiteral("Cancel first."), QStringLiteral("HAS_SUBSCRIPTION")));
    // Only the presence of a message is checked, because its wording for a transport failure is
    // not fixed by this test.
    if (status == 0)
        QVERIFY(result.message && !result.message->isEmpty());
    // Refused: the session and the consent stay.
    QCOMPARE(SessionStore::instance().isLoggedIn(), !ok);
    // After a successful deletion the consent is withdrawn together with the session, so the next
    // account on this device has to give it again.
    QCOMPARE(VpnDisclosure::accepted(), !ok);
}

// Runs the tests under a QCoreApplication, which provides the event loop that QCoro::waitFor and
// the local server need, without requiring a display. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
