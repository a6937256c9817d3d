/*
 * Carries out the profile screen's requests through the auth and account services. Reset links and
 * sign-outs share `busy`, so they exclude each other, while refresh() has its own `refreshing`
 * flag and can overlap them; sync() sets neither. The reset and sign-out work runs in free
 * coroutines that use only the services and values passed to them, and the members here handle the
 * flags and the navigation around it.
 */
#include "features/profile/presentation/bloc/profile_actions.h"

#include "config/routes/app_router.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/account_actions.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/utils/logging.h"

namespace {
// The outcome is told by toast, also when the screen that asked has gone meanwhile.
QCoro::Task<> sendResetLinkAndTell(AuthService& auth, QString email)
{
    // The address is a by-value parameter, so the coroutine holds its own copy across the wait.
    const AuthResult result = co_await auth.forgotPassword(email);
    if (result.ok)
        ToastNotifications::showSuccessToast(QStringLiteral("Reset link sent. Check your inbox."));
    else
        ToastNotifications::showErrorToast(result.messageOr(QStringLiteral("Try again in a moment.")),
                                           QStringLiteral("Couldn't send the link"));
}

QCoro::Task<> signOutOf(AccountActions& account, bool everywhere)
{
    if (everywhere)
        co_await account.signOutEverywhere();
    else
        co_await account.signOut();
}
} // namespace

ProfileActions::ProfileActions(Services services, QObject* parent)
    : QObject(parent), _services(services), _page(services.router)
{
}

void ProfileActions::_setBusy(bool busy)
{
    // Setting the same value again emits nothing, so busyChanged always means a real change.
    if (busy == _busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void ProfileActions::sync()
{
    startDetached(_services.auth.syncProfile(), lcAuth(), "Auth: profile sync failed");
}

QCoro::QmlTask ProfileActions::refresh()
{
    return _refresh();
}

QCoro::Task<> ProfileActions::_refresh()
{
    // A second pull while one runs ends at once and starts no further request.
    if (_refreshing)
        co_return;
    _refreshing = true;
    Q_EMIT refreshingChanged();
    AuthService& auth = _services.auth;
    co_await guarded(this, auth.syncProfile());
    _refreshing = false;
    Q_EMIT refreshingChanged();
}

bool ProfileActions::canResetPassword() const
{
    // A missing address and one made only of spaces both count as none.
    if (!_services.session.email().value_or(QString()).trimmed().isEmpty())
        return true;
    ToastNotifications::showErrorToast(QStringLiteral("Add an email address before changing your password."),
                                       QStringLiteral("No email on file"));
    return false;
}

QCoro::QmlTask ProfileActions::sendResetLink()
{
    return sendResetLinkNow();
}
QCoro::QmlTask ProfileActions::signOut()
{
    return signOutNow(false);
}
QCoro::QmlTask ProfileActions::signOutEverywhere()
{
    return signOutNow(true);
}

QCoro::Task<> ProfileActions::sendResetLinkNow()
{
    // The address is checked again here, this time without a toast: with none on file the call
    // just ends, so the screen should ask canResetPassword() first to have the user told.
    const QString email = _services.session.email().value_or(QString()).trimmed();
    if (_busy || email.isEmpty())
        co_return;
    _setBusy(true);
    co_await guarded(this, sendResetLinkAndTell(_services.auth, email));
    _setBusy(false);
}

QCoro::Task<> ProfileActions::signOutNow(bool everywhere)
{
    if (_busy)
        co_return;
    _setBusy(true);
    co_await guarded(this, signOutOf(_services.account, everywhere));
    _setBusy(false);
    // Navigates only while this page is still shown, so that a route taken during the wait is not
    // replaced.
    if (_page.isShown())
        _page.router().go(QStringLiteral("/login"));
}
