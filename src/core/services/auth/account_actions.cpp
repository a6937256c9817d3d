/*
 * Passes the screens' account requests on to the services. Most calls go straight to AuthService,
 * whose task is returned to QML. Those that end the session run as coroutines here, and logout(),
 * logoutEverywhere() and deleteAccount() only wrap them, so QML and C++ callers get the same order
 * of steps.
 */
#include "core/services/auth/account_actions.h"

#include "core/async/guarded.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/device/device_service.h"
#include "core/services/vpn/vpn_service.h"

#include <optional>

// The copied struct holds references, so each service must outlive this object.
AccountActions::AccountActions(Services services, QObject* parent) : QObject(parent), _services(services)
{
}

bool AccountActions::googleAvailable() const
{
    return _services.google.isAvailable();
}
bool AccountActions::appleAvailable() const
{
    return _services.apple.isAvailable();
}

QCoro::QmlTask AccountActions::login(const QString& email, const QString& password)
{
    return _services.auth.login(email, password);
}

QCoro::QmlTask AccountActions::registerAccount(const QString& email, const QString& name, const QString& password)
{
    return _services.auth.registerAccount(email, name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                                          password);
}

QCoro::QmlTask AccountActions::signInWithGoogle()
{
    return _services.auth.signInWithGoogle();
}
QCoro::QmlTask AccountActions::signInWithApple()
{
    return _services.auth.signInWithApple();
}
QCoro::QmlTask AccountActions::requestEmailCode()
{
    return _services.auth.requestEmailCode();
}
QCoro::QmlTask AccountActions::verifyEmailCode(const QString& code)
{
    return _services.auth.verifyEmailCode(code);
}

QCoro::QmlTask AccountActions::updateProfile(const QString& name, const QString& country)
{
    return _services.auth.updateProfile(name, country);
}

QCoro::QmlTask AccountActions::forgotPassword(const QString& email)
{
    return _services.auth.forgotPassword(email);
}
QCoro::QmlTask AccountActions::logout()
{
    return signOut();
}
QCoro::QmlTask AccountActions::logoutEverywhere()
{
    return signOutEverywhere();
}
QCoro::QmlTask AccountActions::deleteAccount()
{
    return deleteAccountNow();
}

QCoro::Task<> AccountActions::signOut()
{
    // Guarded because `_services` is used again after the wait; the last await of the coroutine is
    // followed by no member access and goes without.
    co_await guarded(this, _takeTunnelDown());
    co_await _services.auth.logout();
}

QCoro::Task<> AccountActions::signOutEverywhere()
{
    co_await guarded(this, _takeTunnelDown());
    co_await _services.auth.logoutEverywhere();
}

QCoro::Task<AuthResult> AccountActions::deleteAccountNow()
{
    // If the deletion then fails, the tunnel stays down: nothing here starts it again.
    co_await guarded(this, _takeTunnelDown());
    co_return co_await _services.auth.deleteAccount();
}

// The id is taken by value so that the coroutine keeps its own copy; a reference could dangle by
// the time the first wait is over.
QCoro::Task<> AccountActions::removeThisDevice(QString deviceId)
{
    co_await guarded(this, _takeTunnelDown());
    // An exception here leaves the coroutine before clear() is reached. In the opposite order the
    // session would be gone before the removal was even tried.
    co_await guarded(this, _services.devices.remove(deviceId));
    co_await _services.session.clear();
}

QCoro::Task<> AccountActions::_takeTunnelDown()
{
    // VpnService::disconnect never fails: a controller that is gone or had no tunnel is
    // logged there.
    co_await _services.vpn.disconnect();
}
