/*
 * Turns JSON values into 64-bit byte counts and computes the traffic between two readings,
 * treating each direction on its own.
 */
#include "core/services/device/network_counters.h"

#include <QJsonValue>

#include <cmath>

namespace {
qint64 sinceCount(qint64 now, qint64 earlier)
{
    // From 500 to 800 gives 300; from 800 to 200 the counter has restarted, which gives 200.
    return now < earlier ? now : now - earlier;
}

qint64 readCount(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        if (!std::isfinite(number))
            return 0;
        // Clamp to the range a double can name inside qint64.
        if (number >= 9.2e18)
            return Q_INT64_C(9200000000000000000);
        if (number <= -9.2e18)
            return -Q_INT64_C(9200000000000000000);
        // Casting a double outside the qint64 range is undefined in C++, so the finite check and
        // both clamps must come first.
        return static_cast<qint64>(number);
    }
    if (value.isString()) {
        bool ok = false;
        // The whole text must be an integer that fits: " 42 " gives 42, "1.5" gives 0.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}
} // namespace

NetworkCounters NetworkCounters::since(const NetworkCounters& earlier) const
{
    return {sinceCount(rxBytes, earlier.rxBytes), sinceCount(txBytes, earlier.txBytes)};
}

NetworkCounters NetworkCounters::fromJson(const QJsonObject& object)
{
    return {readCount(object.value(QLatin1String("rxBytes"))), readCount(object.value(QLatin1String("txBytes")))};
}
