#include "core/services/auth/account_actions.h"

#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/google_auth_service.h"

#include <optional>

AccountActions::AccountActions(AuthService& auth, const GoogleAuthService& google, const AppleAuthService& apple,
                               QObject* parent)
    : QObject(parent), _auth(auth), _google(google), _apple(apple)
{
}

bool AccountActions::googleAvailable() const { return _google.isAvailable(); }
bool AccountActions::appleAvailable() const { return _apple.isAvailable(); }

QCoro::QmlTask AccountActions::login(const QString& email, const QString& password)
{
    return _auth.login(email, password);
}

QCoro::QmlTask AccountActions::registerAccount(const QString& email, const QString& name, const QString& password)
{
    return _auth.registerAccount(email, name.isEmpty() ? std::nullopt : std::optional<QString>(name), password);
}

QCoro::QmlTask AccountActions::signInWithGoogle() { return _auth.signInWithGoogle(); }
QCoro::QmlTask AccountActions::signInWithApple() { return _auth.signInWithApple(); }
QCoro::QmlTask AccountActions::requestEmailCode() { return _auth.requestEmailCode(); }
QCoro::QmlTask AccountActions::verifyEmailCode(const QString& code) { return _auth.verifyEmailCode(code); }

QCoro::QmlTask AccountActions::updateProfile(const QString& name, const QString& country)
{
    return _auth.updateProfile(name, country);
}

QCoro::QmlTask AccountActions::forgotPassword(const QString& email) { return _auth.forgotPassword(email); }
QCoro::QmlTask AccountActions::logout() { return _auth.logout(); }
QCoro::QmlTask AccountActions::logoutEverywhere() { return _auth.logoutEverywhere(); }
QCoro::QmlTask AccountActions::deleteAccount() { return _auth.deleteAccount(); }
