#pragma once

#include "config/routes/page_route.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class AuthService;
struct EmailCodeRequest;

// The e-mail verification screen's state: confirming a code, asking for a new one with
// its cool-down, and leaving for another account. Made by the screen through
// AppState.createVerifyEmailForm and dropped with it, so re-entering starts afresh.
class VerifyEmailForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createVerifyEmailForm")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString info READ info NOTIFY changed)
    Q_PROPERTY(int cooldown READ cooldown NOTIFY changed)
    Q_PROPERTY(QString email READ email CONSTANT)

public:
    static constexpr int initialCooldown = 60;

    // `email` is the stored address when the screen was built ("" when unknown); the
    // cool-down counts down once per `tick`.
    VerifyEmailForm(AuthService& auth, PageRoute route, QString email,
                    std::chrono::milliseconds tick = std::chrono::seconds(1), QObject* parent = nullptr);

    bool busy() const { return _busy; }
    bool sending() const { return _sending; }
    QString error() const { return _error; }
    QString info() const { return _info; }
    int cooldown() const { return _cooldown; }
    QString email() const { return _email; }
    bool ticking() const { return _timer.isActive(); }

    // Sends the digits of `code` once at least four are given.
    Q_INVOKABLE void submit(const QString& code);
    Q_INVOKABLE void resend();
    Q_INVOKABLE void useDifferentAccount();

signals:
    void changed();
    // The code was accepted: the screen drops it.
    void succeeded();

private:
    QCoro::Task<> _verify(QString digits);
    QCoro::Task<> _resend();
    QCoro::Task<> _leave();
    void _setCooldown(int seconds);
    void _tick();

    AuthService& _auth;
    PageRoute _route;
    QString _email;
    QTimer _timer;
    bool _busy = false;
    bool _sending = false;
    QString _error;
    QString _info;
    int _cooldown = 0;
};
