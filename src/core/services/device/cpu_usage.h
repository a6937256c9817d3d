#pragma once

#include <QJsonObject>
#include <QString>

// The processor load: of the whole device, or of this application only.
struct CpuUsage {
    double percent = 0;
    bool isDevice = false;

    // The load rounded to a whole percent, with "%".
    QString formatted() const;

    // "percent": a number, or a numeric text (0 when it does not parse); "scope": "device"
    // for the whole device.
    static CpuUsage fromJson(const QJsonObject& object);

    bool operator==(const CpuUsage&) const = default;
};
