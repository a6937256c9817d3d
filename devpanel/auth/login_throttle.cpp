#include "auth/login_throttle.h"

#include "core/utils/clock.h"

LoginThrottle::LoginThrottle(Clock& clock, int limit, qint64 windowMs)
    : _clock(clock)
    , _limit(limit)
    , _windowMs(windowMs)
{
}

qint64 LoginThrottle::lockedFor(const QString& key) const
{
    const auto found = _windows.constFind(key.toLower());
    if (found == _windows.constEnd() || found->failures < _limit)
        return 0;
    const qint64 remaining = found->start + _windowMs - _clock.now().toMSecsSinceEpoch();
    return remaining > 0 ? remaining : 0;
}

void LoginThrottle::recordFailure(const QString& key)
{
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    // Drop finished windows now and then, so the table stays small.
    if (_windows.size() > 10000) {
        for (auto it = _windows.begin(); it != _windows.end();)
            it = now - it->start >= _windowMs ? _windows.erase(it) : std::next(it);
    }
    Window& window = _windows[key.toLower()];
    if (now - window.start >= _windowMs)
        window = Window { now, 0 };
    ++window.failures;
}

void LoginThrottle::recordSuccess(const QString& key)
{
    _windows.remove(key.toLower());
}
