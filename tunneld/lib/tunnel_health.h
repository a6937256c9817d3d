#pragma once

#include <QtGlobal>
#include <chrono>

// One reading of a connected tunnel: the device's byte counters and its newest handshake.
struct HealthSample {
    quint64 rxBytes = 0;
    quint64 txBytes = 0;
    qint64 latestHandshakeSec = 0; // wall-clock seconds, 0 = none
};

struct HealthTimings {
    std::chrono::milliseconds probeAfter{5'000};      // sending with nothing received
    std::chrono::milliseconds reconnectAfter{15'000}; // the same, for longer
    std::chrono::seconds handshakeMaxAge{180};        // while sending
    std::chrono::milliseconds giveUpAfter{60'000};    // reconnecting without success
    std::chrono::milliseconds firstRetry{1'000};      // doubled per attempt, up to maxRetry
    std::chrono::milliseconds maxRetry{8'000};
    std::chrono::seconds sleepGap{10}; // wall clock ahead of the monotonic one by this much
};

// Decides from successive samples whether a tunnel still carries traffic. Pure: the caller
// brings the samples and the time, so every rule can be driven without waiting.
class TunnelHealth {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict {
        Healthy,   // nothing to do
        Probe,     // send something through the tunnel that draws an answer (once a silence)
        Reconnect, // re-set the peer and provoke a handshake now
        Recovered, // a handshake completed and traffic came back after reconnecting, or
                   // the handshake awaited since restart() completed
        GiveUp,    // reconnecting failed for too long
        Slept,     // the wall clock ran ahead of the monotonic one: treat as a resume
    };

    explicit TunnelHealth(HealthTimings timings = {}) : _timings(timings) {}

    // Forgets the past: after connecting.
    void reset(Clock::time_point now);
    // Forgets the samples when the peers were just set again (after a resume or a network
    // change): the first handshake at or after wallClockSec completes the check. A
    // reconnect under way goes on, its retries and its time to give up counted from now.
    void restart(Clock::time_point now, qint64 wallClockSec);
    Verdict observe(const HealthSample& sample, Clock::time_point now, qint64 wallClockSec);
    bool reconnecting() const { return _reconnecting; }

private:
    Verdict judge(const HealthSample& sample, Clock::time_point now, qint64 wallClockSec);
    void beginReconnect(Clock::time_point now, qint64 wallClockSec);

    HealthTimings _timings;
    bool _started = false;
    HealthSample _last;
    Clock::time_point _lastReceived;
    quint64 _txAtLastReceive = 0;
    bool _probed = false; // since the last bytes received
    bool _reconnecting = false;
    Clock::time_point _reconnectStarted;
    qint64 _reconnectStartedWall = 0;
    Clock::time_point _nextAttempt;
    std::chrono::milliseconds _retry{0};
    bool _awaitingHandshake = false;
    qint64 _awaitingSinceWall = 0;
    Clock::time_point _sampledAt; // the previous sample, by both clocks
    qint64 _sampledAtWall = 0;
};
