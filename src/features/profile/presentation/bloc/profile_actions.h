#pragma once

#include "config/routes/shown_page.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

class AccountActions;
class AuthService;
class SessionStore;

// What the profile screen does: refresh the record, send a password-reset link, sign out
// here or everywhere. `busy` keeps a second reset or sign-out from starting while one runs.
// Made by the screen through AppState.createProfileActions and dropped with it.
class ProfileActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createProfileActions")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    struct Services {
        AccountActions& account;
        AuthService& auth;
        const SessionStore& session;
        AppRouter& router;
    };

    explicit ProfileActions(Services services, QObject* parent = nullptr);

    bool busy() const { return _busy; }
    bool refreshing() const { return _refreshing; }

    // Re-reads the record from the API without waiting; the screen redraws from the
    // session store when it arrives.
    Q_INVOKABLE void sync();
    // The same, pulled by the user: `refreshing` until it ends.
    Q_INVOKABLE QCoro::QmlTask refresh();
    // True when the account has an e-mail address to send a reset link to; otherwise says
    // so in a toast.
    Q_INVOKABLE bool canResetPassword() const;
    Q_INVOKABLE QCoro::QmlTask sendResetLink();
    Q_INVOKABLE QCoro::QmlTask signOut();
    Q_INVOKABLE QCoro::QmlTask signOutEverywhere();
    QCoro::Task<> sendResetLinkNow();
    QCoro::Task<> signOutNow(bool everywhere);

signals:
    void busyChanged();
    void refreshingChanged();

private:
    QCoro::Task<> _refresh();
    void _setBusy(bool busy);

    Services _services;
    ShownPage _page;
    bool _busy = false;
    bool _refreshing = false;
};
