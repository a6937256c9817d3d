#pragma once

#include "config/routes/page_route.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthService;
struct AuthResult;

// What the sign-in and sign-up screens show while they work: one busy flag per way of
// signing in, the error line and the API's messages for single fields. Made by the
// screen through AppState.createAccountForm and dropped with it. The texts typed stay in
// the screen; they are passed in per attempt and never kept here.
class AccountForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createAccountForm")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool googleBusy READ googleBusy NOTIFY changed)
    Q_PROPERTY(bool appleBusy READ appleBusy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)

public:
    AccountForm(AuthService& auth, PageRoute route, QObject* parent = nullptr);

    bool busy() const { return _busy; }
    bool googleBusy() const { return _googleBusy; }
    bool appleBusy() const { return _appleBusy; }
    QString error() const { return _error; }
    QString nameError() const { return _nameError; }
    QString emailError() const { return _emailError; }
    QString passwordError() const { return _passwordError; }

    // The address is sent without surrounding blanks, the password as typed.
    Q_INVOKABLE void signIn(const QString& email, const QString& password);
    // A name of only blanks is sent as none.
    Q_INVOKABLE void createAccount(const QString& name, const QString& email, const QString& password);
    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void signInWithApple();

signals:
    void changed();
    // The attempt signed the user in: the screen drops what was typed into secret fields.
    void succeeded();

private:
    enum class Way { Email, Google, Apple };

    QCoro::Task<> _finish(Way way, QCoro::Task<AuthResult> attempt, QString fallback);
    void _setBusy(Way way, bool value);
    void _clearErrors();
    void _showFailure(const AuthResult& result, const QString& fallback);
    void _continueAfterAuth();

    AuthService& _auth;
    PageRoute _route;
    bool _busy = false;
    bool _googleBusy = false;
    bool _appleBusy = false;
    QString _error;
    QString _nameError;
    QString _emailError;
    QString _passwordError;
};
