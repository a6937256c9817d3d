#pragma once

#include "wireguard_device.h"

// The kernel's WireGuard: `ip link add ... type wireguard`, configured with `wg setconf`
// reading the configuration from its standard input.
class KernelDevice final : public WireGuardDevice {
    Q_OBJECT
public:
    explicit KernelDevice(QString name, QObject* parent = nullptr);

    QString backendName() const override { return QStringLiteral("kernel"); }
    QString interfaceName() const override { return _name; }
    QCoro::Task<QString> create() override;
    QCoro::Task<QString> configure(DeviceSettings settings) override;
    QCoro::Task<QString> setKeepalive(WgKey peer, int seconds) override;
    QCoro::Task<std::optional<DeviceStatus>> status() override;
    QCoro::Task<> destroy() override;

private:
    QString _name;
};
