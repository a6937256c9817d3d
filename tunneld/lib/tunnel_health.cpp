#include "tunnel_health.h"

#include <algorithm>

void TunnelHealth::reset(Clock::time_point now)
{
    _started = false;
    _lastReceived = now;
    _reconnecting = false;
    _awaitingHandshake = false;
    _probed = false;
}

void TunnelHealth::restart(Clock::time_point now, qint64 wallClockSec)
{
    _started = false;
    _lastReceived = now;
    if (_reconnecting) {
        beginReconnect(now, wallClockSec);
        return;
    }
    _awaitingHandshake = true;
    _awaitingSinceWall = wallClockSec;
}

void TunnelHealth::beginReconnect(Clock::time_point now, qint64 wallClockSec)
{
    _reconnecting = true;
    _awaitingHandshake = false; // a recovery ends the reconnect and the wait alike
    _reconnectStarted = now;
    _reconnectStartedWall = wallClockSec;
    _retry = _timings.firstRetry;
    _nextAttempt = now + _retry;
}

TunnelHealth::Verdict TunnelHealth::observe(const HealthSample& sample, Clock::time_point now, qint64 wallClockSec)
{
    // The monotonic clock stands still while the machine sleeps. A sample taken on waking,
    // perhaps before the resume is announced, would find the handshake an age old.
    const auto monotonicSeconds = std::chrono::duration_cast<std::chrono::seconds>(now - _sampledAt).count();
    const bool slept = _started && wallClockSec - _sampledAtWall - monotonicSeconds > _timings.sleepGap.count();
    _sampledAt = now;
    _sampledAtWall = wallClockSec;
    if (slept) {
        _started = false;
        return Verdict::Slept;
    }
    const Verdict verdict = judge(sample, now, wallClockSec);
    if (_awaitingHandshake && verdict == Verdict::Healthy && sample.latestHandshakeSec > 0
        && sample.latestHandshakeSec >= _awaitingSinceWall) {
        _awaitingHandshake = false;
        return Verdict::Recovered;
    }
    return verdict;
}

TunnelHealth::Verdict TunnelHealth::judge(const HealthSample& sample, Clock::time_point now, qint64 wallClockSec)
{
    if (!_started || sample.rxBytes < _last.rxBytes || sample.txBytes < _last.txBytes) {
        // First sample, or counters that restarted with a new device state.
        _started = true;
        _last = sample;
        _lastReceived = now;
        _txAtLastReceive = sample.txBytes;
        _probed = false;
        return Verdict::Healthy;
    }
    const bool received = sample.rxBytes > _last.rxBytes;
    _last = sample;
    // While reconnecting, bytes alone prove nothing (the peer's own handshake initiation
    // arrives even when our answers are lost); a handshake completed since then does.
    if (received && (!_reconnecting || sample.latestHandshakeSec >= _reconnectStartedWall)) {
        _lastReceived = now;
        _txAtLastReceive = sample.txBytes;
        _probed = false;
        if (_reconnecting) {
            _reconnecting = false;
            return Verdict::Recovered;
        }
        return Verdict::Healthy;
    }
    if (_reconnecting) {
        if (now - _reconnectStarted >= _timings.giveUpAfter)
            return Verdict::GiveUp;
        if (now < _nextAttempt)
            return Verdict::Healthy;
        _retry = std::min(_retry * 2, _timings.maxRetry);
        _nextAttempt = now + _retry;
        return Verdict::Reconnect;
    }
    const bool sending = sample.txBytes > _txAtLastReceive;
    const bool silent = now - _lastReceived >= _timings.reconnectAfter;
    const bool staleHandshake =
        sample.latestHandshakeSec > 0 && wallClockSec - sample.latestHandshakeSec > _timings.handshakeMaxAge.count();
    if (sending && (silent || staleHandshake)) {
        beginReconnect(now, wallClockSec);
        return Verdict::Reconnect;
    }
    // A tunnel that only sends (an upload, a one-way stream) may be fine: an answer drawn
    // through it settles that long before the limit above.
    if (sending && !_probed && now - _lastReceived >= _timings.probeAfter) {
        _probed = true;
        return Verdict::Probe;
    }
    return Verdict::Healthy;
}
