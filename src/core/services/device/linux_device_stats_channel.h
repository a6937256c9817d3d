#pragma once

#include "core/services/device/device_stats_channel.h"
#include "core/services/vpn/tunnel_controller_client.h"

#include <optional>

// The device statistics on Linux: "cpu" is the whole device's load from /proc/stat
// between two calls (the first call: since boot); "network" the tunnel interface's byte
// counters as the tunnel controller reports them (over one connection kept open, as they
// are read every second), none while no tunnel is up.
class LinuxDeviceStatsChannel final : public DeviceStatsChannel {
public:
    explicit LinuxDeviceStatsChannel(TunnelControllerClient controller = TunnelControllerClient(),
                                     QString procStatPath = QStringLiteral("/proc/stat"));

    QCoro::Task<std::optional<QJsonObject>> invoke(QString method) override;

    struct CpuTimes {
        quint64 total = 0;
        quint64 idle = 0;
    };
    // The aggregate "cpu" line of /proc/stat; none when it cannot be read.
    static std::optional<CpuTimes> parseProcStat(const QByteArray& text);

private:
    QJsonObject _readCpu();
    QCoro::Task<std::optional<QJsonObject>> _readNetwork();

    TunnelControllerClient _controller;
    QString _procStatPath;
    std::optional<CpuTimes> _lastCpu;
};
