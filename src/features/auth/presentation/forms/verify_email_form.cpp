/*
 * Drives the email code screen: checking a code, asking for a new one, leaving for another
 * account, and a countdown after a code was sent. submit and resend raise their flag and start a
 * private coroutine, which awaits the service and then routes or shows the result. The timer and
 * the coroutines meet in _setCooldown, the one place that starts or stops the timer.
 */
#include "features/auth/presentation/forms/verify_email_form.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/auth/auth_result.h"
#include "core/services/auth/auth_service.h"
#include "core/utils/logging.h"

#include <algorithm>

VerifyEmailForm::VerifyEmailForm(AuthService& auth, PageRoute route, QString email, std::chrono::milliseconds tick,
                                 QObject* parent)
    : QObject(parent), _auth(auth), _route(std::move(route)), _email(std::move(email))
{
    // The cooldown drops by one per tick, so it counts seconds only if the tick is one second.
    _timer.setInterval(tick);
    connect(&_timer, &QTimer::timeout, this, &VerifyEmailForm::_tick);
    // No code is asked for on entry: sign-up has just sent one.
    _setCooldown(initialCooldown);
}

void VerifyEmailForm::submit(const QString& code)
{
    if (_busy)
        return;
    QString digits;
    // Keeps ASCII digits only, so a pasted "12 34-56" is sent as 123456.
    for (const QChar c : code)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.size() < 4) {
        _error = QStringLiteral("Enter the code from the email.");
        Q_EMIT changed();
        return;
    }
    _busy = true;
    _error.clear();
    _info.clear();
    Q_EMIT changed();
    startDetached(_verify(digits), lcAuth(), "Auth: verification screen failed");
}

QCoro::Task<> VerifyEmailForm::_verify(QString digits)
{
    const AuthResult result = co_await guarded(this, _auth.verifyEmailCode(digits));
    // Lowered without a signal here; both branches below emit changed, so a failure shows its flag
    // and error in one update.
    _busy = false;
    if (result.ok) {
        Q_EMIT changed();
        Q_EMIT succeeded();
        _route.go(QStringLiteral("/home"));
        co_return;
    }
    const QString message = result.message.value_or(QString());
    const QString onField = result.firstFieldError(QStringLiteral("code"));
    // A field error on the code wins over the general message, and the fixed text is the last
    // resort.
    _error = !onField.isEmpty() ? onField : message.isEmpty() ? QStringLiteral("That code did not work.") : message;
    Q_EMIT changed();
}

void VerifyEmailForm::resend()
{
    if (_sending)
        return;
    _sending = true;
    _error.clear();
    Q_EMIT changed();
    startDetached(_resend(), lcAuth(), "Auth: new code from the verification screen failed");
}

QCoro::Task<> VerifyEmailForm::_resend()
{
    const EmailCodeRequest result = co_await guarded(this, _auth.requestEmailCode());
    _sending = false;
    // Nothing is left to verify, so the form moves on and starts no new cooldown.
    if (result.alreadyVerified) {
        Q_EMIT changed();
        _route.go(QStringLiteral("/home"));
        co_return;
    }
    if (result.sent) {
        // A negative wait from the server would count up from below zero.
        _setCooldown(std::max(0, result.resendInSeconds));
        _info =
            QStringLiteral("We sent a new code to %1.").arg(_email.isEmpty() ? QStringLiteral("your address") : _email);
    } else {
        const QString message = result.message.value_or(QString());
        _error = message.isEmpty() ? QStringLiteral("Could not send a code.") : message;
    }
    Q_EMIT changed();
}

void VerifyEmailForm::useDifferentAccount()
{
    if (_busy)
        return;
    startDetached(_leave(), lcAuth(), "Auth: leaving the verification screen failed");
}

QCoro::Task<> VerifyEmailForm::_leave()
{
    co_await guarded(this, _auth.logout());
    _route.go(QStringLiteral("/login"));
}

void VerifyEmailForm::_setCooldown(int seconds)
{
    // A new wait set while the timer runs does not restart it, so the first tick can come early.
    _cooldown = seconds;
    // One timer at most, running exactly while there is something to count down.
    if (_cooldown > 0 && !_timer.isActive())
        _timer.start();
    else if (_cooldown == 0)
        _timer.stop();
    Q_EMIT changed();
}

void VerifyEmailForm::_tick()
{
    // From 2 the ticks give 1, then 0, which stops the timer.
    _setCooldown(_cooldown > 1 ? _cooldown - 1 : 0);
}
