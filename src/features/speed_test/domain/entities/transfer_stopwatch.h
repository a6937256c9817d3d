#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

// The stopwatch of one transfer phase, in microseconds of an injected monotonic clock;
// running from the moment it is made. A download's time ends when its whole body has come
// in (finish() at the progress report that reaches the full size), not when the body has
// been handed over to the caller: collecting 20 MB into one buffer and releasing the reply
// takes a noticeable share of the phase on a fast line.
class TransferStopwatch {
public:
    using Micros = std::function<qint64()>;

    explicit TransferStopwatch(Micros clock) : _clock(std::move(clock)), _start(_clock()) {}

    // Microseconds since the start.
    qint64 elapsed() const { return _clock() - _start; }
    // The elapsed time, which also ends the phase: later calls and stop() return this value.
    qint64 finish()
    {
        if (!_end)
            _end = elapsed();
        return *_end;
    }
    // The phase's time: up to finish() when it was called, else up to now.
    qint64 stop() const { return _end ? *_end : elapsed(); }

private:
    Micros _clock;
    qint64 _start;
    std::optional<qint64> _end;
};
