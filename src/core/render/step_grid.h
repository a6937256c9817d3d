#pragma once

#include <chrono>

// Stepped animations (placeholder pulses, the speed gauge's needle) step on multiples of
// their step on the monotonic clock rather than from when each started. Steps that are
// multiples of one another then fall on the same instants, and the items stepping together
// cost one frame between them, not one each.
inline int msToNextStep(int stepMs)
{
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return int(stepMs - now.count() % stepMs);
}
