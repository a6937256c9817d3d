#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The slow breathing of a loading placeholder: `value` eases (in and out, on a sine) from
// 1 down to `low` and back over one period, for as long as it runs. It steps fifteen times
// a second rather than every frame: the change is slow enough to look smooth at that rate,
// and each step is a frame the software renderer draws. Every clock steps on the same
// instants, so the placeholders of a screen cost one frame per step, not one each.
// Stopped, it rests at 1.
class PulseClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
public:
    static constexpr int periodMs = 1800;
    static constexpr int stepMs = 66;
    static constexpr double low = 0.45;

    explicit PulseClock(QObject* parent = nullptr);

    bool running() const { return _running; }
    void setRunning(bool running);
    double value() const { return _value; }

    // The value `ms` into a period.
    static double valueAt(qint64 ms);

signals:
    void runningChanged();
    void valueChanged();

private:
    void _show(double value);
    void _scheduleStep();

    QTimer _timer;
    QElapsedTimer _since;
    bool _running = false;
    double _value = 1;
};
