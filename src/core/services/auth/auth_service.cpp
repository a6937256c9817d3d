/*
 * Runs the account operations against the API and writes their effect to the session store. The
 * sign-in paths (login, sign-up, social) meet in _authRequest(), which adds attestation where
 * wanted, and _openSession(), which posts and saves the session. Google and Apple sign-in first
 * obtain an ID token from their provider and then go through social(). Exceptions are caught here
 * and turned into a result by _failure() or into a log line. Operations that receive a fresh user
 * record replace the stored one.
 */
#include "core/services/auth/auth_service.h"

#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/error/error_text.h"
#include "core/helpers/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_response.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/device/device_info_service.h"
#include "core/services/security/attestation_service.h"
#include "core/services/vpn/vpn_disclosure.h"
#include "core/utils/logging.h"

#include <QJsonValue>

namespace {

const QString kEntitlements = QStringLiteral("entitlements");

// Looked up at each call and not part of Collaborators, so an ApiClient has to be registered
// before the first operation that sends a request.
ApiClient& api()
{
    return sl.get<ApiClient>();
}

void logFailure(const char* line, const std::exception_ptr& error)
{
    qCWarning(lcAuth).noquote() << line << errorText(error);
}

// Tries the form with milliseconds first, such as 2030-01-02T03:04:05.678Z, then the plain ISO
// form. Absent, empty and unreadable text all give nullopt, so a bad date never fails the
// operation that carries it.
std::optional<QDateTime> parseDate(const QJsonValue& value)
{
    const QString text = JsonRead::textOrEmpty(value);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

// Lets a missing or wrongly typed field reach the store as "nothing" instead of as an empty
// object.
std::optional<QJsonObject> objectOrNothing(const QJsonValue& value)
{
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}
} // namespace

// Only references are kept, so every collaborator must outlive this service and any operation
// still suspended in it.
AuthService::AuthService(Collaborators collaborators)
    : _store(collaborators.store), _deviceInfo(collaborators.deviceInfo), _bootstrap(collaborators.bootstrap),
      _attestation(collaborators.attestation), _google(collaborators.google), _apple(collaborators.apple)
{
}

AuthService& AuthService::instance()
{
    return AppServices::current().get<AuthService>();
}

bool AuthService::isLoggedIn() const
{
    return _store.isLoggedIn();
}

std::optional<QJsonObject> AuthService::currentUser() const
{
    return _store.user();
}

bool AuthService::isEmailVerified() const
{
    return _store.isEmailVerified();
}

// Asks for no attestation, so exactly one request is sent, whatever the API answers.
QCoro::Task<AuthResult> AuthService::login(QString email, QString password)
{
    co_return co_await _authRequest(
        QStringLiteral("/api/v1/auth/login"),
        QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, false);
}

QCoro::Task<AuthResult> AuthService::registerAccount(QString email, std::optional<QString> name, QString password)
{
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    // An absent and an empty name are treated alike: the key is left out of the body instead of
    // being sent as "".
    if (name && !name->isEmpty())
        body.insert(QStringLiteral("name"), *name);
    co_return co_await _authRequest(QStringLiteral("/api/v1/auth/register"), body, true);
}

// Google and Apple sign-in both end here. The provider sent is FIREBASE in either case, because
// the token is a Firebase ID token and not the provider's own.
QCoro::Task<AuthResult> AuthService::social(QString firebaseIdToken, std::optional<QString> displayName)
{
    QJsonObject body{{QStringLiteral("provider"), QStringLiteral("FIREBASE")},
                     {QStringLiteral("idToken"), firebaseIdToken}};
    if (displayName && !displayName->isEmpty())
        body.insert(QStringLiteral("name"), *displayName);
    co_return co_await _authRequest(QStringLiteral("/api/v1/auth/social"), body, true);
}

// Makes at most two attempts. With attest false, or with evidence obtained at once, the first
// answer is final. Otherwise an ATTESTATION_REQUIRED answer leads to a refresh, a second obtain()
// and, if that gives evidence, a second post. _openSession() takes the body by value, so the
// second attempt starts from the same unchanged fields.
QCoro::Task<AuthResult> AuthService::_authRequest(QString path, QJsonObject body, bool attest)
{
    std::optional<QJsonObject> attestation;
    if (attest)
        attestation = co_await _attestation.obtain();
    const AuthResult first = co_await _openSession(path, body, attestation);
    // The service asked for evidence we did not send: the configuration changed since it
    // was read. Read it again and try once more; never when evidence was already sent.
    if (!attest || attestation || first.code != u"ATTESTATION_REQUIRED")
        co_return first;
    co_await _bootstrap.refresh();
    const std::optional<QJsonObject> second = co_await _attestation.obtain();
    // Still no evidence: repeating the same request would gain nothing, so the caller gets the
    // API's first answer.
    if (!second)
        co_return first;
    co_return co_await _openSession(path, body, second);
}

// Parameters are taken by value because the coroutine suspends during the post; references to a
// caller's temporaries could dangle by the time it resumes.
QCoro::Task<AuthResult> AuthService::_openSession(QString path, QJsonObject body,
                                                  std::optional<QJsonObject> attestation)
{
    std::exception_ptr error;
    try {
        // Inside the try, so an exception while the device data is gathered also becomes a failed
        // result.
        body.insert(QStringLiteral("device"), _deviceInfo.devicePayload());
        if (attestation)
            body.insert(QStringLiteral("attestation"), *attestation);
        const ApiAnswer answer = co_await api().post(path, body, RequestOptions::silent());
        const QJsonObject data = ApiResponse::object(answer);
        const QString token = JsonRead::textOrEmpty(data.value(QStringLiteral("token")));
        // Checked before anything is saved: an answer without a token leaves the stored session as
        // it was.
        if (token.isEmpty()) {
            qCWarning(lcAuth) << "Auth: session answer without a token";
            co_return AuthResult::noSessionToken();
        }
        // Success is returned only after the store has finished saving. If saving throws, the
        // caller gets a failure although the API accepted the request.
        co_await _store.saveSession(token, parseDate(data.value(QStringLiteral("expiresAt"))),
                                    objectOrNothing(data.value(QStringLiteral("user"))),
                                    objectOrNothing(data.value(QStringLiteral("device"))));
        co_return AuthResult::success();
    } catch (...) {
        error = std::current_exception();
    }
    logFailure("Auth: request failed", error);
    co_return _failure(error);
}

// Rethrows the stored exception to sort it by type. An API failure keeps its code and field
// errors, which _authRequest() and the screens rely on; another Failure gives only its message;
// anything else becomes a general text, so internal wording does not reach the screen.
AuthResult AuthService::_failure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        if (failure.isApi())
            return AuthResult::failure(_humanize(failure), failure.code(), failure.errors());
        return AuthResult::failure(failure.message());
    } catch (...) {
        return AuthResult::failure(QStringLiteral("Something went wrong."));
    }
}

// For these two codes the first message of the first listed field replaces the general one. For
// example, VALIDATION_FAILED with email: ["Enter a valid address"] shows "Enter a valid address".
// Other codes, and answers without field messages, keep the failure's own message.
QString AuthService::_humanize(const Failure& failure)
{
    if (failure.code() == u"VALIDATION_FAILED" || failure.code() == u"EMAIL_DOMAIN_BLOCKED") {
        const auto& errors = failure.errors();
        if (!errors.isEmpty() && !errors.first().isEmpty())
            return errors.first().first();
    }
    return failure.message();
}

QCoro::Task<AuthResult> AuthService::signInWithGoogle()
{
    const GoogleSignInOutcome outcome = co_await _google.signIn();
    // Tested before the token, so that an abandoned sign-in gives the CANCELLED code without a
    // message and not an error text.
    if (outcome.cancelled)
        co_return AuthResult::cancelled();
    if (!outcome.idToken)
        co_return AuthResult::failure(outcome.error.value_or(QStringLiteral("Google sign-in failed.")));
    const AuthResult result = co_await social(*outcome.idToken, outcome.displayName);
    // The provider accepted the user but the API did not, so the provider is signed out as well.
    // The caller still receives the API's result.
    if (!result.ok)
        co_await _google.signOut();
    co_return result;
}

// Follows the same steps as signInWithGoogle(), with the Apple service as the source of the token.
QCoro::Task<AuthResult> AuthService::signInWithApple()
{
    const GoogleSignInOutcome outcome = co_await _apple.signIn();
    if (outcome.cancelled)
        co_return AuthResult::cancelled();
    if (!outcome.idToken)
        co_return AuthResult::failure(outcome.error.value_or(QStringLiteral("Apple sign-in failed.")));
    const AuthResult result = co_await social(*outcome.idToken, outcome.displayName);
    if (!result.ok)
        co_await _apple.signOut();
    co_return result;
}

QCoro::Task<EmailCodeRequest> AuthService::requestEmailCode()
{
    std::exception_ptr error;
    try {
        const QJsonObject data = ApiResponse::object(
            co_await api().post(QStringLiteral("/api/v1/auth/email/resend"), std::nullopt, RequestOptions::silent()));
        // The address was verified in the meantime, perhaps on another device. The stored flag is
        // brought up to date, and the result has both sent and alreadyVerified set, so callers
        // must look at alreadyVerified before they wait for a code.
        if (JsonRead::isTrue(data.value(QStringLiteral("emailVerified")))) {
            co_await _store.setEmailVerified(true);
            co_return EmailCodeRequest::verifiedAlready();
        }
        // Without a usable resendInSeconds the wait is 60 seconds, the same default as in the
        // struct.
        co_return EmailCodeRequest{true,
                                   std::nullopt,
                                   QString(),
                                   parseDate(data.value(QStringLiteral("expiresAt"))),
                                   JsonRead::toInt(data.value(QStringLiteral("resendInSeconds")), 60),
                                   false};
    } catch (...) {
        error = std::current_exception();
    }
    logFailure("Auth: verification code request failed", error);
    const AuthResult failed = _failure(error);
    co_return EmailCodeRequest{false, failed.message, failed.code, std::nullopt, 60, false};
}

QCoro::Task<AuthResult> AuthService::verifyEmailCode(QString code)
{
    std::exception_ptr error;
    try {
        const QJsonObject data = ApiResponse::object(co_await api().post(QStringLiteral("/api/v1/auth/email/verify"),
                                                                         QJsonObject{{QStringLiteral("code"), code}},
                                                                         RequestOptions::silent()));
        // An empty answer still means the code was accepted, so only the flag is changed.
        // Otherwise the returned record replaces the stored one, with its entitlements carried
        // over.
        if (data.isEmpty())
            co_await _store.setEmailVerified(true);
        else
            co_await _store.saveUser(_withStoredEntitlements(data));
        co_return AuthResult::success();
    } catch (...) {
        error = std::current_exception();
    }
    logFailure("Auth: email verification failed", error);
    co_return _failure(error);
}

QCoro::Task<> AuthService::syncProfile()
{
    if (!isLoggedIn())
        co_return;
    // Remembered before the first suspension, so that it can be compared with the stored token
    // once the answers have arrived.
    const std::optional<QString> token = _store.token();
    try {
        QJsonObject user =
            ApiResponse::object(co_await api().get(QStringLiteral("/api/v1/me"), {}, RequestOptions::silent()));
        // An empty answer must not wipe the stored record.
        if (user.isEmpty())
            co_return;
        // A separate try, so that a failed entitlements call does not discard the profile already
        // fetched; the user is then saved as /me returned it.
        try {
            user.insert(kEntitlements,
                        ApiResponse::object(co_await api().get(QStringLiteral("/api/v1/me/entitlements"), {},
                                                               RequestOptions::silent())));
        } catch (...) {
            logFailure("Auth: entitlements sync failed", std::current_exception());
        }
        // A sign-out (or another sign-in) while the profile was on its way: this record
        // belongs to a session that is over and must not come back.
        if (_store.token() != token) {
            qCInfo(lcAuth) << "Auth: profile sync outlived its session, dropped";
            co_return;
        }
        co_await _store.saveUser(user);
    } catch (...) {
        logFailure("Auth: profile sync failed", std::current_exception());
    }
}

QCoro::Task<AuthResult> AuthService::updateProfile(QString name, QString country)
{
    std::exception_ptr error;
    try {
        // An empty field is sent as an explicit null and not left out. Name "" with country "DE"
        // gives {"name": null, "country": "DE"}.
        const QJsonObject body{
            {QStringLiteral("name"), name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name)},
            {QStringLiteral("country"), country.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(country)},
        };
        const QJsonObject data =
            ApiResponse::object(co_await api().patch(QStringLiteral("/api/v1/me"), body, RequestOptions::silent()));
        // Nothing is saved here, so the stored record keeps its former values.
        if (data.isEmpty())
            co_return AuthResult::noProfile();
        co_await _store.saveUser(_withStoredEntitlements(data));
        co_return AuthResult::success();
    } catch (...) {
        error = std::current_exception();
    }
    logFailure("Auth: profile update failed", error);
    co_return _failure(error);
}

QCoro::Task<AuthResult> AuthService::forgotPassword(QString email)
{
    std::exception_ptr error;
    try {
        co_await api().post(QStringLiteral("/api/v1/auth/password/forgot"),
                            QJsonObject{{QStringLiteral("email"), email}}, RequestOptions::silent());
        co_return AuthResult::success();
    } catch (...) {
        error = std::current_exception();
    }
    co_return _failure(error);
}

QCoro::Task<> AuthService::logout()
{
    co_await _endSession(QStringLiteral("/api/v1/auth/session"), "Auth: sign-out call failed");
}

QCoro::Task<> AuthService::logoutEverywhere()
{
    co_await _endSession(QStringLiteral("/api/v1/auth/sessions"), "Auth: global sign-out call failed");
}

// Ends the session locally even when the server call fails, for example offline: each step handles
// its own errors, so the next one still runs. GoogleAuthService::signOut() catches its exceptions
// itself and therefore stands outside a try. logLine is kept across suspensions, so pass a string
// literal.
QCoro::Task<> AuthService::_endSession(QString path, const char* logLine)
{
    try {
        co_await api().del(path, RequestOptions::silent());
    } catch (...) {
        logFailure(logLine, std::current_exception());
    }
    co_await _google.signOut();
    try {
        co_await _store.clear();
    } catch (...) {
        logFailure("Auth: local sign-out failed", std::current_exception());
    }
}

QCoro::Task<AuthResult> AuthService::deleteAccount()
{
    std::exception_ptr error;
    try {
        // Unlike a sign-out, the server must succeed first. If this call throws, the steps below
        // are skipped and the user stays signed in to an account that still exists.
        co_await api().del(QStringLiteral("/api/v1/me"), RequestOptions::silent());
        co_await _store.clear();
        co_await VpnDisclosure::reset();
        co_return AuthResult::success();
    } catch (...) {
        error = std::current_exception();
    }
    logFailure("Auth: account deletion failed", error);
    co_return _failure(error);
}

// Needed wherever an answer replaces the whole record, since saving it as it came could lose the
// entitlements that syncProfile() merged in. A stored value wins over one in the new record; with
// none stored, the new record is returned unchanged.
QJsonObject AuthService::_withStoredEntitlements(QJsonObject user) const
{
    const std::optional<QJsonObject> stored = _store.user();
    if (stored && stored->contains(kEntitlements))
        user.insert(kEntitlements, stored->value(kEntitlements));
    return user;
}
