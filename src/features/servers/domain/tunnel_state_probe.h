#pragma once

#include <QCoroTask>

#include <functional>

// Answers whether a tunnel is up right now, for the server selection restored at start-up.
// The VPN service installs its answer when it is created; until then (and in tests that
// install none) the answer is "no tunnel".
class TunnelStateProbe {
public:
    using Probe = std::function<QCoro::Task<bool>()>;

    static void install(Probe probe);
    // Back to "no tunnel" (tests).
    static void reset();
    static QCoro::Task<bool> isTunnelUp();

private:
    static Probe& _probe();
};
