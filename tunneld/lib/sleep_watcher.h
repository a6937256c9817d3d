#pragma once

#include <QDBusConnection>
#include <QObject>

// Follows logind's PrepareForSleep on the given bus (the system bus in the product; its
// address can be moved with DBUS_SYSTEM_BUS_ADDRESS) and reports each resume.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QDBusConnection bus, QObject* parent = nullptr);

    // Error text, empty once subscribed.
    QString subscribe();

signals:
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    QDBusConnection _bus;
};
