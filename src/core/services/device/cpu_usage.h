#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The processor load: of the whole device, or of this application only.
struct CpuUsage {
    Q_GADGET
    QML_VALUE_TYPE(cpuUsage)
    Q_PROPERTY(double percent MEMBER percent CONSTANT)
    Q_PROPERTY(bool isDevice MEMBER isDevice CONSTANT)
    Q_PROPERTY(QString formatted READ formatted CONSTANT)
public:
    double percent = 0;
    bool isDevice = false;

    // The load rounded to a whole percent, with "%".
    QString formatted() const;

    // "percent": a number, or a numeric text (0 when it does not parse); "scope": "device"
    // for the whole device.
    static CpuUsage fromJson(const QJsonObject& object);

    bool operator==(const CpuUsage&) const = default;
};
