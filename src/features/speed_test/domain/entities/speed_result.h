#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A measured speed in megabits per second.
struct SpeedResult {
    Q_GADGET
    QML_VALUE_TYPE(speedResult)
    Q_PROPERTY(double rate MEMBER rate CONSTANT)
public:
    double rate = 0;
    bool operator==(const SpeedResult&) const = default;

    // bits / microseconds = Mbit/s; 0 when no time has passed.
    static SpeedResult fromTransfer(qint64 bytes, qint64 elapsedMicros)
    {
        return SpeedResult{elapsedMicros > 0 ? double(bytes) * 8.0 / double(elapsedMicros) : 0.0};
    }
};
