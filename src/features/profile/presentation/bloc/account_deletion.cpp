#include "features/profile/presentation/bloc/account_deletion.h"

#include "config/routes/app_router.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/account_actions.h"

#include <QPointer>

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

QCoro::QmlTask AccountDeletion::deleteAccount() { return deleteNow(); }

QCoro::Task<> AccountDeletion::deleteNow()
{
    if (_busy || !confirmed())
        co_return;
    _busy = true;
    Q_EMIT changed();
    QPointer<AccountDeletion> self(this);
    AccountActions& account = _account;
    const ShownPage page = _page;
    const AuthResult result = co_await account.deleteAccountNow();
    if (self) {
        _busy = false;
        Q_EMIT changed();
    }
    // The cleared session has usually moved the router to /login already, so the toasts
    // do not depend on the screen still being shown; only the navigation does.
    if (result.ok) {
        ToastNotifications::showSuccessToast(QStringLiteral("Your account has been deleted."));
        if (self && page.isShown())
            page.router().go(QStringLiteral("/login"));
    } else {
        ToastNotifications::showErrorToast(result.messageOr(QStringLiteral("Try again, or contact support.")),
                                           QStringLiteral("Couldn't delete your account"));
    }
}
