#include "widgets/loading/pulse_clock.h"

#include "core/render/step_grid.h"

#include <QtMath>

#include <cmath>

PulseClock::PulseClock(QObject* parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _scheduleStep();
        _show(valueAt(_since.elapsed()));
    });
}

void PulseClock::setRunning(bool running)
{
    if (running == _running)
        return;
    _running = running;
    if (running) {
        _since.start();
        _scheduleStep();
    } else {
        _timer.stop();
        _show(1);
    }
    Q_EMIT runningChanged();
}

double PulseClock::valueAt(qint64 ms)
{
    const double t = double(ms % periodMs) / periodMs;
    // Down over the first half, up over the second, each eased in and out.
    const double half = t < 0.5 ? t * 2 : (1 - t) * 2;
    const double eased = (1 - std::cos(M_PI * half)) / 2;
    return 1 - (1 - low) * eased;
}

// The next multiple of the step on the monotonic clock, the same for every clock.
void PulseClock::_scheduleStep()
{
    _timer.start(msToNextStep(stepMs));
}

void PulseClock::_show(double value)
{
    if (_value == value)
        return;
    _value = value;
    Q_EMIT valueChanged();
}
