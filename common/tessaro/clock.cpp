/*
 * Answers now() in local time through one shared, stateless object.
 */
#include "tessaro/clock.h"

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
} // namespace

Clock& Clock::system()
{
    // Built once, on the first call, even when threads race.
    static SystemClock clock;
    return clock;
}
