#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/services/auth/auth_result.h"

#include <QCoroQmlTask>
#include <QCoroTask>

class AuthService;
class DeviceService;
class GoogleAuthService;
class AppleAuthService;
class SessionStore;
class VpnService;

// The account operations as the screens call them: each returns a task that QML awaits
// with `.then(result => …)` and that resolves to an AuthResult or EmailCodeRequest (or
// nothing for the sign-outs). The service turns every failure into such a record, so no
// exception ever reaches a screen.
//
// Whatever ends the session on this computer (signing out here or everywhere, deleting
// the account, removing this device) takes the tunnel down first: the next person to sign
// in must not inherit a running tunnel, and the tunnel is released at the API while the
// token is still valid.
class AccountActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccountActions is owned by the application")
    Q_PROPERTY(bool googleAvailable READ googleAvailable CONSTANT)
    Q_PROPERTY(bool appleAvailable READ appleAvailable CONSTANT)

public:
    struct Services {
        AuthService& auth;
        DeviceService& devices;
        SessionStore& session;
        VpnService& vpn;
        const GoogleAuthService& google;
        const AppleAuthService& apple;
    };

    explicit AccountActions(Services services, QObject* parent = nullptr);

    bool googleAvailable() const;
    bool appleAvailable() const;

    Q_INVOKABLE QCoro::QmlTask login(const QString& email, const QString& password);
    // An empty name is sent as none.
    Q_INVOKABLE QCoro::QmlTask registerAccount(const QString& email, const QString& name, const QString& password);
    Q_INVOKABLE QCoro::QmlTask signInWithGoogle();
    Q_INVOKABLE QCoro::QmlTask signInWithApple();
    Q_INVOKABLE QCoro::QmlTask requestEmailCode();
    Q_INVOKABLE QCoro::QmlTask verifyEmailCode(const QString& code);
    Q_INVOKABLE QCoro::QmlTask updateProfile(const QString& name, const QString& country);
    Q_INVOKABLE QCoro::QmlTask forgotPassword(const QString& email);
    Q_INVOKABLE QCoro::QmlTask logout();
    Q_INVOKABLE QCoro::QmlTask logoutEverywhere();
    Q_INVOKABLE QCoro::QmlTask deleteAccount();

    // The same for the C++ screen holders.
    QCoro::Task<> signOut();
    QCoro::Task<> signOutEverywhere();
    QCoro::Task<AuthResult> deleteAccountNow();
    // Removes this installation from the account and ends the session here. Throws the
    // API client's failures (after its toast); the session stays when the removal failed.
    QCoro::Task<> removeThisDevice(QString deviceId);

private:
    // Stops the tunnel and releases it at the API; failures are logged and ignored.
    QCoro::Task<> _takeTunnelDown();

    Services _services;
};
