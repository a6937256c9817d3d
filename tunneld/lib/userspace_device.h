#pragma once

#include "wireguard_device.h"

#include <QProcess>
#include <chrono>

// wireguard-go over TUN, run as a supervised child, configured over its control socket
// (/var/run/wireguard/<name>.sock, hex keys, literal endpoints).
class UserspaceDevice final : public WireGuardDevice {
    Q_OBJECT
public:
    UserspaceDevice(QString name, QString program, std::chrono::milliseconds startTimeout, QObject* parent = nullptr);
    ~UserspaceDevice() override;

    QString backendName() const override { return QStringLiteral("userspace"); }
    QString interfaceName() const override { return _name; }
    QCoro::Task<QString> create() override;
    QCoro::Task<QString> configure(DeviceSettings settings) override;
    QCoro::Task<QString> setKeepalive(WgKey peer, int seconds) override;
    QCoro::Task<std::optional<DeviceStatus>> status() override;
    QCoro::Task<> destroy() override;

    static QString controlSocketPath(const QString& name);
    // Removes the control socket file of `name` when no process serves it any more (left by
    // a wireguard-go that was killed outright).
    static void removeStaleControlSocket(const QString& name);

private:
    // One request on the control socket; the answer up to its blank line, or nullopt.
    QCoro::Task<std::optional<QByteArray>> exchange(QByteArray request);

    QString _name;
    QString _program;
    std::chrono::milliseconds _startTimeout;
    QProcess _process;
    bool _stopping = false;
};
