#include "features/profile/presentation/bloc/account_deletion.h"

#include "config/routes/app_router.h"
#include "core/async/guarded.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/account_actions.h"

namespace {
// The cleared session has usually moved the router to /login already, so the outcome is
// told by toast whether or not the screen is still there; only the navigation needs it.
QCoro::Task<AuthResult> deleteAndTell(AccountActions& account)
{
    const AuthResult result = co_await account.deleteAccountNow();
    if (result.ok)
        ToastNotifications::showSuccessToast(QStringLiteral("Your account has been deleted."));
    else
        ToastNotifications::showErrorToast(result.messageOr(QStringLiteral("Try again, or contact support.")),
                                           QStringLiteral("Couldn't delete your account"));
    co_return result;
}
} // namespace

AccountDeletion::AccountDeletion(AccountActions& account, AppRouter& router, QObject* parent)
    : QObject(parent), _account(account), _page(router)
{
}

void AccountDeletion::setConfirmation(const QString& text)
{
    if (text == _confirmation)
        return;
    _confirmation = text;
    Q_EMIT changed();
}

QCoro::QmlTask AccountDeletion::deleteAccount()
{
    return deleteNow();
}

QCoro::Task<> AccountDeletion::deleteNow()
{
    if (_busy || !confirmed())
        co_return;
    _busy = true;
    Q_EMIT changed();
    const AuthResult result = co_await guarded(this, deleteAndTell(_account));
    _busy = false;
    Q_EMIT changed();
    if (result.ok && _page.isShown())
        _page.router().go(QStringLiteral("/login"));
}
