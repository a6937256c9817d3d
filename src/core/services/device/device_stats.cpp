/*
 * Reads processor load and network counters through the platform channel and converts the JSON
 * maps into value types. Both reads go through one helper that turns channel exceptions into an
 * empty result, so callers see only a value or none. A small shared state remembers whether the
 * platform has an implementation and whether the counters were missing last time.
 */
#include "core/services/device/device_stats.h"

#include "core/app/app_services.h"
#include "core/utils/logging.h"

#include <exception>

DeviceStats::DeviceStats(std::unique_ptr<DeviceStatsChannel> channel) : _channel(std::move(channel))
{
}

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
    // Copied before the first suspension: the bridge may be gone on resumption, so what follows
    // the await uses this local and never a member.
    const std::shared_ptr<State> state = _state;
    const std::optional<QJsonObject> answer = co_await _invoke(QStringLiteral("network"));
    if (!answer) {
        // Logged only when the counters go from present to missing. If the platform has no
        // implementation, the helper has already warned.
        if (state->available && !state->countersMissing)
            qCInfo(lcDevice) << "Device stats: no network counters on this device";
        state->countersMissing = true;
        co_return std::nullopt;
    }
    if (state->countersMissing)
        qCInfo(lcDevice) << "Device stats: network counters are back";
    state->countersMissing = false;
    co_return NetworkCounters::fromJson(*answer);
}

QCoro::Task<std::optional<QJsonObject>> DeviceStats::_invoke(QString method)
{
    const std::shared_ptr<State> state = _state;
    const std::shared_ptr<DeviceStatsChannel> channel = _channel;
    if (!state->available)
        co_return std::nullopt;
    try {
        co_return co_await channel->invoke(method);
    } catch (const DeviceStatsNotImplemented&) {
        // Nothing sets this back, so later calls stop at the check above. Other exceptions leave
        // it alone, and the next call tries the channel again.
        state->available = false;
        qCWarning(lcDevice) << "Device stats: not implemented on this platform";
    } catch (const std::exception& error) {
        qCWarning(lcDevice).noquote() << QStringLiteral("Device stats: '%1' failed").arg(method) << error.what();
    } catch (...) {
        qCWarning(lcDevice).noquote() << QStringLiteral("Device stats: '%1' failed").arg(method);
    }
    co_return std::nullopt;
}
