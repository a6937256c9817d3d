/*
 * Offers the processor load read to QML as an awaitable task, with a missing figure and a failure
 * both resolving to an empty QVariant.
 */
#include "core/services/device/device_stats_reader.h"

#include "core/error/error_text.h"
#include "core/services/device/device_stats.h"
#include "core/utils/logging.h"

#include <QVariant>

namespace {
// A free coroutine that takes only the statistics, so its frame holds no pointer to the reader
// that started it.
QCoro::Task<QVariant> cpuOrNull(DeviceStats& stats)
{
    try {
        const std::optional<CpuUsage> usage = co_await stats.readCpu();
        co_return usage ? QVariant::fromValue(*usage) : QVariant();
    } catch (...) {
        qCWarning(lcDevice).noquote() << "Device stats: processor load failed," << errorText(std::current_exception());
    }
    co_return QVariant();
}
} // namespace

DeviceStatsReader::DeviceStatsReader(DeviceStats& stats, QObject* parent) : QObject(parent), _stats(stats)
{
}

QCoro::QmlTask DeviceStatsReader::readCpu()
{
    return cpuOrNull(_stats);
}
