/*
 * Keeps one fixed window per lower-cased key: admit opens or continues it and counts, giveBack
 * takes one count off, and clear drops the entry.
 */
#include "auth/login_throttle.h"

#include "tessaro/clock.h"

LoginThrottle::LoginThrottle(Clock& clock, int limit, qint64 windowMs)
    : _clock(clock), _limit(limit), _windowMs(windowMs)
{
}

qint64 LoginThrottle::admit(const QString& key)
{
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    // Drop finished windows now and then, so the table stays small.
    if (_windows.size() > 10000) {
        for (auto it = _windows.begin(); it != _windows.end();)
            it = now - it->start >= _windowMs ? _windows.erase(it) : std::next(it);
    }
    // A new key starts with `start` 0, which the next test sees as a window long finished.
    Window& window = _windows[key.toLower()];
    if (now - window.start >= _windowMs)
        window = Window{now, 0};
    // With a limit of 5 and a window of 60000 ms, a sixth attempt 20000 ms in returns 40000.
    if (window.attempts >= _limit)
        return window.start + _windowMs - now;
    ++window.attempts;
    return 0;
}

void LoginThrottle::giveBack(const QString& key)
{
    const auto found = _windows.find(key.toLower());
    if (found != _windows.end() && found->attempts > 0)
        --found->attempts;
}

void LoginThrottle::clear(const QString& key)
{
    _windows.remove(key.toLower());
}
