#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

class AuthService;
class GoogleAuthService;
class AppleAuthService;

// The account operations as the screens call them: each returns a task that QML awaits
// with `.then(result => …)` and that resolves to an AuthResult or EmailCodeRequest (or
// nothing for the sign-outs). The service turns every failure into such a record, so no
// exception ever reaches a screen.
class AccountActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccountActions is owned by the application")
    Q_PROPERTY(bool googleAvailable READ googleAvailable CONSTANT)
    Q_PROPERTY(bool appleAvailable READ appleAvailable CONSTANT)

public:
    AccountActions(AuthService& auth, const GoogleAuthService& google, const AppleAuthService& apple,
                   QObject* parent = nullptr);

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

private:
    AuthService& _auth;
    const GoogleAuthService& _google;
    const AppleAuthService& _apple;
};
