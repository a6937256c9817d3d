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
    std::chrono::milliseconds reconnectAfter{15'000}; // sending with nothing received
    std::chrono::seconds handshakeMaxAge{180};        // while sending
    std::chrono::milliseconds giveUpAfter{60'000};    // reconnecting without success
    std::chrono::milliseconds firstRetry{1'000};      // doubled per attempt, up to maxRetry
    std::chrono::milliseconds maxRetry{8'000};
};

// Decides from successive samples whether a tunnel still carries traffic. Pure: the caller
// brings the samples and the time, so every rule can be driven without waiting.
class TunnelHealth {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict {
        Healthy,   // nothing to do
        Reconnect, // re-set the peer and provoke a handshake now
        Recovered, // a handshake completed and traffic came back after reconnecting
        GiveUp,    // reconnecting failed for too long
    };

    explicit TunnelHealth(HealthTimings timings = {}) : _timings(timings) {}

    // Forgets the past: after connecting, and after a resume or a network change.
    void reset(Clock::time_point now);
    Verdict observe(const HealthSample& sample, Clock::time_point now, qint64 wallClockSec);
    bool reconnecting() const { return _reconnecting; }

private:
    HealthTimings _timings;
    bool _started = false;
    HealthSample _last;
    Clock::time_point _lastReceived;
    quint64 _txAtLastReceive = 0;
    bool _reconnecting = false;
    Clock::time_point _reconnectStarted;
    qint64 _reconnectStartedWall = 0;
    Clock::time_point _nextAttempt;
    std::chrono::milliseconds _retry{0};
};
