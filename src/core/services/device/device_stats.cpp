#include "core/services/device/device_stats.h"

#include "config/app_services.h"
#include "core/utils/logging.h"

#include <exception>

DeviceStats::DeviceStats(std::unique_ptr<DeviceStatsChannel> channel) : _channel(std::move(channel)) {}

DeviceStats& DeviceStats::instance()
{
    return AppServices::current().get<DeviceStats>();
}

QCoro::Task<std::optional<CpuUsage>> DeviceStats::readCpu()
{
    const std::optional<QJsonObject> answer = co_await _invoke(QStringLiteral("cpu"));
    if (!answer)
        co_return std::nullopt;
    co_return CpuUsage::fromJson(*answer);
}

QCoro::Task<std::optional<NetworkCounters>> DeviceStats::readNetwork()
{
    const std::optional<QJsonObject> answer = co_await _invoke(QStringLiteral("network"));
    if (!answer) {
        if (_available && !_countersMissing)
            qCInfo(lcDevice) << "Device stats: no network counters on this device";
        _countersMissing = true;
        co_return std::nullopt;
    }
    if (_countersMissing)
        qCInfo(lcDevice) << "Device stats: network counters are back";
    _countersMissing = false;
    co_return NetworkCounters::fromJson(*answer);
}

QCoro::Task<std::optional<QJsonObject>> DeviceStats::_invoke(QString method)
{
    if (!_available)
        co_return std::nullopt;
    try {
        co_return co_await _channel->invoke(method);
    } catch (const DeviceStatsNotImplemented&) {
        _available = false;
        qCWarning(lcDevice) << "Device stats: not implemented on this platform";
    } catch (const std::exception& error) {
        qCWarning(lcDevice).noquote() << QStringLiteral("Device stats: '%1' failed").arg(method) << error.what();
    } catch (...) {
        qCWarning(lcDevice).noquote() << QStringLiteral("Device stats: '%1' failed").arg(method);
    }
    co_return std::nullopt;
}
