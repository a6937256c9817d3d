/*
 * Turns the login manager's sleep signal into resumed(). Construction only stores the bus; nothing
 * arrives until subscribe() has succeeded.
 */
#include "sleep_watcher.h"

#include "tunneld_logging.h"

#include <QDBusError>

SleepWatcher::SleepWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), _bus(std::move(bus))
{
}

QString SleepWatcher::subscribe()
{
    // Checked first, so a missing bus gets its own message.
    if (!_bus.isConnected())
        return QStringLiteral("no system bus (%1)").arg(_bus.lastError().message());
    // Bound to logind's name: only its owner's signal counts.
    const bool subscribed =
        _bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    if (!subscribed)
        return QStringLiteral("cannot follow sleep and resume: %1").arg(_bus.lastError().message());
    return {};
}

void SleepWatcher::onPrepareForSleep(bool sleeping)
{
    // The signal comes twice per sleep: true before it, false after it. Only the second is passed
    // on.
    qCInfo(lcTunnel) << (sleeping ? "Tunnel: the system is going to sleep" : "Tunnel: the system resumed");
    if (!sleeping)
        emit resumed();
}
