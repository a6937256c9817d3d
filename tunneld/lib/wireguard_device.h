#pragma once

#include "device_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// One WireGuard interface, whichever implementation carries it. Every step reports an
// error text (empty on success) instead of throwing, so bring-up can unwind in order.
class WireGuardDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString backendName() const = 0;
    virtual QString interfaceName() const = 0;
    virtual QCoro::Task<QString> create() = 0;
    virtual QCoro::Task<QString> configure(DeviceSettings settings) = 0;
    virtual QCoro::Task<QString> setKeepalive(WgKey peer, int seconds) = 0;
    virtual QCoro::Task<std::optional<DeviceStatus>> status() = 0;
    // Removes the interface (and with it its addresses and routes). Safe to call twice.
    virtual QCoro::Task<> destroy() = 0;

signals:
    // The device went away without being asked to (its process ended).
    void died();
};
