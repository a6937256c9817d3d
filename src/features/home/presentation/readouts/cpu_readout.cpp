/*
 * Polls the processor load on a timer and keeps the last usable figure for display. Each tick, and
 * each start, launches a detached coroutine that awaits the reading, stores it and emits changed()
 * only when it differs. The timer's running state is itself the sampling flag.
 */
#include "features/home/presentation/readouts/cpu_readout.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/device/device_stats.h"
#include "core/utils/logging.h"
#include "features/home/presentation/readouts/connection_figures.h"

CpuReadout::CpuReadout(DeviceStats& stats, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), _stats(stats)
{
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &CpuReadout::_sampleNow);
    _timer.start();
    // The timer's first tick comes a full interval later, so the first figure is asked for here.
    _sampleNow();
}

void CpuReadout::setSampling(bool sampling)
{
    if (sampling == _timer.isActive())
        return;
    if (sampling) {
        _timer.start();
        _sampleNow();
    } else {
        // A reading already under way is not cancelled; its answer may still update the figure
        // after the stop.
        _timer.stop();
    }
    Q_EMIT samplingChanged();
}

void CpuReadout::_sampleNow()
{
    startDetached(_sample(), lcUi(), "UI: CPU sample failed");
}

QString CpuReadout::label() const
{
    return _usage && !_usage->isDevice ? QStringLiteral("App CPU") : QStringLiteral("CPU");
}

QString CpuReadout::value() const
{
    return _usage ? _usage->formatted() : ConnectionFigures::noFigure;
}

QCoro::Task<> CpuReadout::_sample()
{
    const std::optional<CpuUsage> usage = co_await guarded(this, _stats.readCpu());
    if (!usage || _usage == usage)
        co_return;
    _usage = usage;
    Q_EMIT changed();
}
