#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

class TunnelControllerError;
class VpnEngine;

// The profile's "Connection" switches. Lockdown (nothing leaves the computer while no
// tunnel is up) is the tunnel controller's: read when the screen opens, and after a
// change the switch shows what the controller answered, so a refused change leaves it as
// it was, with a toast saying why. "Allow local network" is kept in the local store and,
// while lockdown is on, also sent to the controller so that its blocking follows. With no
// controller listening, lockdown shows off and cannot be changed.
// Made by the screen through AppState.createConnectionSettings and dropped with it.
class ConnectionSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createConnectionSettings")
    Q_PROPERTY(bool lockdown READ lockdown NOTIFY changed)
    Q_PROPERTY(bool lockdownAvailable READ lockdownAvailable NOTIFY changed)
    Q_PROPERTY(QString lockdownSubtitle READ lockdownSubtitle NOTIFY changed)
    Q_PROPERTY(bool allowLocalNetwork READ allowLocalNetwork NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit ConnectionSettings(VpnEngine& engine, QObject* parent = nullptr);

    bool lockdown() const { return _lockdown; }
    bool lockdownAvailable() const { return _lockdownAvailable; }
    QString lockdownSubtitle() const;
    bool allowLocalNetwork() const { return _allowLocalNetwork; }
    bool busy() const { return _busy; }

    // Reads the lockdown from the controller.
    Q_INVOKABLE QCoro::QmlTask read();
    Q_INVOKABLE QCoro::QmlTask setLockdown(bool on);
    Q_INVOKABLE QCoro::QmlTask setAllowLocalNetwork(bool on);

    QCoro::Task<> readLockdown();
    QCoro::Task<> changeLockdown(bool on);
    QCoro::Task<> changeAllowLocalNetwork(bool on);

signals:
    void changed();

private:
    void _setBusy(bool busy);
    // Logs a failed request and marks a controller that is not there as such.
    void _noteFailure(const TunnelControllerError& error, const char* what);
    void _tellRefusal(const TunnelControllerError& error);

    VpnEngine& _engine;
    bool _lockdown = false;
    bool _lockdownAvailable = true;
    bool _allowLocalNetwork;
    bool _busy = false;
};
