#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

// The platform service behind the channel "tessaro/device_stats". It answers the
// methods "cpu" and "network" with a map, or with none.
class DeviceStatsChannel {
public:
    static constexpr const char* name = "tessaro/device_stats";

    virtual ~DeviceStatsChannel() = default;
    // Throws DeviceStatsNotImplemented when the platform has no implementation; any other
    // exception is a failure of this one call.
    virtual QCoro::Task<std::optional<QJsonObject>> invoke(QString method) = 0;
};

class DeviceStatsNotImplemented : public std::runtime_error {
public:
    DeviceStatsNotImplemented() : std::runtime_error("device statistics not implemented") {}
};
