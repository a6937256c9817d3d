#pragma once

#include <QJsonObject>
#include <QtGlobal>

// A pair of byte counters as the device counts them, since some fixed point.
struct NetworkCounters {
    qint64 rxBytes = 0;
    qint64 txBytes = 0;

    // Bytes moved since `earlier`. A count smaller than the earlier one means the counter
    // was reset, and then the count itself is what moved since.
    NetworkCounters since(const NetworkCounters& earlier) const;

    // Reads "rxBytes" and "txBytes": integers, numbers (integer part) or numeric texts;
    // anything else reads as 0. Counts are 64-bit: a long session moves many gigabytes.
    static NetworkCounters fromJson(const QJsonObject& object);

    bool operator==(const NetworkCounters&) const = default;
};
