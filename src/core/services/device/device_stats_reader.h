#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

class DeviceStats;

// The processor load for the screens: `readCpu()` resolves to a CpuUsage, or to null when
// the platform has no figure (the screens then show none).
class DeviceStatsReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DeviceStatsReader is owned by the application")
public:
    explicit DeviceStatsReader(DeviceStats& stats, QObject* parent = nullptr);

    Q_INVOKABLE QCoro::QmlTask readCpu();

private:
    DeviceStats& _stats;
};
