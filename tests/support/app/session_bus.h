#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// A private D-Bus session bus with an unlocked keyring on it, for one program under test:
// nothing reaches the user's own bus or keyrings, and the client's credential store works
// without a password prompt. The keyring file lives in the home given, so a restarted
// client in the same home finds the same keyring.
class SessionBus {
public:
    // `environment` names the home and XDG folders the bus and keyring use.
    explicit SessionBus(QProcessEnvironment environment);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Starts the bus and the keyring; false with the reason (also when a program is missing).
    bool start(QString* failure);
    void stop();

    // The environment given, plus the bus address.
    QProcessEnvironment environment() const { return _environment; }

private:
    QProcessEnvironment _environment;
    QProcess _bus;
    QProcess _keyring;
};
