#pragma once

#include "core/services/device/cpu_usage.h"
#include "core/services/device/device_stats_channel.h"
#include "core/services/device/network_counters.h"

#include <memory>
#include <optional>

// The bridge to the device statistics service. Once the platform reports that it has no
// implementation, nothing asks it again during the run.
class DeviceStats {
public:
    explicit DeviceStats(std::unique_ptr<DeviceStatsChannel> channel);

    // The application's own, held by AppServices.
    static DeviceStats& instance();

    bool available() const { return _state->available; }

    QCoro::Task<std::optional<CpuUsage>> readCpu();
    QCoro::Task<std::optional<NetworkCounters>> readNetwork();

private:
    QCoro::Task<std::optional<QJsonObject>> _invoke(QString method);

    // Shared with the reads under way: the status tick's read may come back after the
    // bridge is gone.
    struct State {
        bool available = true;
        // Counters missing at the last read: said once, not every second.
        bool countersMissing = false;
    };
    std::shared_ptr<DeviceStatsChannel> _channel;
    std::shared_ptr<State> _state = std::make_shared<State>();
};
