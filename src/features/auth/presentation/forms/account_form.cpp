/*
 * Runs sign-in and sign-up attempts and turns their outcome into screen state. An attempt passes
 * its busy guard, clears old errors, raises the flag of its way and starts _finish detached.
 * _finish awaits the service, lowers the flag and then routes onward, shows the failure or, for a
 * cancelled social sign-in, does nothing more. State changes are announced through the one changed
 * signal.
 */
#include "features/auth/presentation/forms/account_form.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/auth/auth_result.h"
#include "core/services/auth/auth_service.h"
#include "core/utils/logging.h"

#include <optional>

namespace {
const QString kCancelled = QStringLiteral("CANCELLED");
}

AccountForm::AccountForm(AuthService& auth, PageRoute route, QObject* parent)
    : QObject(parent), _auth(auth), _route(std::move(route))
{
}

void AccountForm::signIn(const QString& email, const QString& password)
{
    if (_busy)
        return;
    const QString address = email.trimmed();
    // The password is not trimmed, so one made of blanks counts as entered.
    if (address.isEmpty() || password.isEmpty()) {
        _clearErrors();
        _error = QStringLiteral("Enter your email and password.");
        Q_EMIT changed();
        return;
    }
    _clearErrors();
    // The flag goes up before the start: a QCoro task runs at once to its first suspension, so
    // _finish may already have lowered it when the call returns.
    _setBusy(Way::Email, true);
    startDetached(_finish(Way::Email, _auth.login(address, password), QStringLiteral("Login failed.")), lcAuth(),
                  "Auth: sign-in screen failed");
}

void AccountForm::createAccount(const QString& name, const QString& email, const QString& password)
{
    if (_busy)
        return;
    const QString address = email.trimmed();
    // size() counts UTF-16 units: seven plain letters fail here, eight go on to the service.
    if (address.isEmpty() || password.size() < 8) {
        _clearErrors();
        _error = QStringLiteral("Enter a valid email and a password of at least 8 characters.");
        Q_EMIT changed();
        return;
    }
    const QString trimmedName = name.trimmed();
    _clearErrors();
    _setBusy(Way::Email, true);
    startDetached(_finish(Way::Email,
                          _auth.registerAccount(
                              address, trimmedName.isEmpty() ? std::nullopt : std::optional(trimmedName), password),
                          QStringLiteral("Registration failed.")),
                  lcAuth(), "Auth: sign-up screen failed");
}

void AccountForm::signInWithGoogle()
{
    // Google and Apple block each other, so only one social sign-in runs at a time.
    if (_googleBusy || _appleBusy)
        return;
    _clearErrors();
    _setBusy(Way::Google, true);
    startDetached(_finish(Way::Google, _auth.signInWithGoogle(), QStringLiteral("Google sign-in failed.")), lcAuth(),
                  "Auth: Google sign-in from the screen failed");
}

void AccountForm::signInWithApple()
{
    if (_googleBusy || _appleBusy)
        return;
    _clearErrors();
    _setBusy(Way::Apple, true);
    startDetached(_finish(Way::Apple, _auth.signInWithApple(), QStringLiteral("Apple sign-in failed.")), lcAuth(),
                  "Auth: Apple sign-in from the screen failed");
}

// The arguments are taken by value because the coroutine can outlive the call that starts it; a
// reference to the fallback text would dangle after the first suspension.
QCoro::Task<> AccountForm::_finish(Way way, QCoro::Task<AuthResult> attempt, QString fallback)
{
    const AuthResult result = co_await guarded(this, std::move(attempt));
    _setBusy(way, false);
    if (result.ok) {
        Q_EMIT succeeded();
        _continueAfterAuth();
        co_return;
    }
    // An abandoned social sign-in leaves the screen as it was.
    if (way != Way::Email && result.code == kCancelled)
        co_return;
    _showFailure(result, fallback);
}

void AccountForm::_setBusy(Way way, bool value)
{
    bool& flag = way == Way::Email ? _busy : way == Way::Google ? _googleBusy : _appleBusy;
    if (flag == value)
        return;
    flag = value;
    Q_EMIT changed();
}

void AccountForm::_clearErrors()
{
    _error.clear();
    _nameError.clear();
    _emailError.clear();
    _passwordError.clear();
    Q_EMIT changed();
}

void AccountForm::_showFailure(const AuthResult& result, const QString& fallback)
{
    _nameError = result.firstFieldError(QStringLiteral("name"));
    _emailError = result.firstFieldError(QStringLiteral("email"));
    _passwordError = result.firstFieldError(QStringLiteral("password"));
    // A message the fields already show is not repeated in the error line.
    const bool onFields = !_nameError.isEmpty() || !_emailError.isEmpty() || !_passwordError.isEmpty();
    // Without field errors the service's message wins, and the fallback fills in for a missing or
    // empty one.
    const QString message = result.message.value_or(QString());
    _error = onFields ? QString() : message.isEmpty() ? fallback : message;
    Q_EMIT changed();
}

void AccountForm::_continueAfterAuth()
{
    // Sign-in and sign-up both end here, so an unverified account is sent to verification
    // whichever way it came.
    _route.go(_auth.isEmailVerified() ? QStringLiteral("/home") : QStringLiteral("/verify-email"));
}
