#include "widgets/brand/orbit/orbit_motion.h"

#include <cmath>

namespace {
double wrapped(double phase)
{
    return phase - std::floor(phase);
}
} // namespace

OrbitMotion::OrbitMotion(QObject* parent) : QObject(parent)
{
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &OrbitMotion::_step);
}

void OrbitMotion::setAllowed(bool value)
{
    if (_allowed == value)
        return;
    _allowed = value;
    _sync();
}

void OrbitMotion::setAlive(bool value)
{
    if (_alive == value)
        return;
    _alive = value;
    _sync();
}

void OrbitMotion::setBusy(bool value)
{
    if (_busy == value)
        return;
    _busy = value;
    _sync();
}

void OrbitMotion::_sync()
{
    // Leaving the alive look stops the rings and the halo at their start, even while still.
    if (!_alive && (_ping != 0 || _halo != 0)) {
        _ping = 0;
        _halo = 0;
        Q_EMIT pingChanged();
        Q_EMIT haloChanged();
    }
    if (_allowed) {
        _timer.setInterval(stepMs());
        if (!_timer.isActive()) {
            _sinceStep.start();
            _timer.start();
        }
    } else {
        // Stopped where they are; a later start goes on from there.
        _timer.stop();
    }
    Q_EMIT inputsChanged();
}

void OrbitMotion::_step()
{
    advance(_sinceStep.restart());
}

void OrbitMotion::advance(qint64 ms)
{
    if (!_allowed || ms <= 0)
        return;
    _spin = wrapped(_spin + double(ms) / spinPeriodMs);
    Q_EMIT spinChanged();
    if (!_alive)
        return;
    // A new period keeps the phase where it is: the rings change speed, they do not jump.
    _ping = wrapped(_ping + double(ms) / pingPeriod());
    _halo = wrapped(_halo + double(ms) / haloPeriod());
    Q_EMIT pingChanged();
    Q_EMIT haloChanged();
}
