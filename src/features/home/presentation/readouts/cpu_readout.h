#pragma once

#include "core/services/device/cpu_usage.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class DeviceStats;

// The processor-load figure of the connection panel: a sample at once, then one a
// second while `sampling` (the window shown); sampling again starts with a sample at once.
// An answer that comes after the readout is gone is dropped, and a missing figure keeps
// the last one.
class CpuReadout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A CPU readout is made by AppState.createCpuReadout")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString value READ value NOTIFY changed)
    Q_PROPERTY(bool sampling READ sampling WRITE setSampling NOTIFY samplingChanged)
public:
    static constexpr std::chrono::milliseconds defaultInterval{1000};

    CpuReadout(DeviceStats& stats, std::chrono::milliseconds interval = defaultInterval, QObject* parent = nullptr);

    // "App CPU" for the application's own load, else "CPU" (also before any figure).
    QString label() const;
    // The load in whole percent, or the no-figure dash.
    QString value() const;

    bool sampling() const { return _timer.isActive(); }
    void setSampling(bool sampling);

signals:
    void changed();
    void samplingChanged();

private:
    void _sampleNow();
    QCoro::Task<> _sample();

    DeviceStats& _stats;
    QTimer _timer;
    std::optional<CpuUsage> _usage;
};
