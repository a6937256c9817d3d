#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The three clocks of the connect button: the slow spin (one turn a minute, always while
// motion is allowed), and the ping and halo phases (only while the button is alive, faster
// while busy). They advance in steps rather than every frame: a slow motion looks smooth
// at ten to fifteen steps a second, and each step is a frame the software renderer must draw.
class OrbitMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool allowed READ allowed WRITE setAllowed NOTIFY inputsChanged)
    Q_PROPERTY(bool alive READ alive WRITE setAlive NOTIFY inputsChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY inputsChanged)
    Q_PROPERTY(double spin READ spin NOTIFY spinChanged)
    Q_PROPERTY(double ping READ ping NOTIFY pingChanged)
    Q_PROPERTY(double halo READ halo NOTIFY haloChanged)
    Q_PROPERTY(bool running READ running NOTIFY inputsChanged)
    Q_PROPERTY(int stepMs READ stepMs NOTIFY inputsChanged)

public:
    static constexpr int spinPeriodMs = 60000;
    static constexpr int pingPeriodMs = 4000;
    static constexpr int busyPingPeriodMs = 1800;
    static constexpr int haloPeriodMs = 2400;
    static constexpr int busyHaloPeriodMs = 1200;
    // Ten steps a second for the spin alone, fifteen while rings expand and the halo breathes:
    // at these speeds a step moves a dot or a ring by a pixel or two.
    static constexpr int idleStepMs = 100;
    static constexpr int aliveStepMs = 66;

    explicit OrbitMotion(QObject* parent = nullptr);

    bool allowed() const { return _allowed; }
    void setAllowed(bool value);
    bool alive() const { return _alive; }
    void setAlive(bool value);
    bool busy() const { return _busy; }
    void setBusy(bool value);

    // Degrees, 0 up to 360.
    double spin() const { return _spin * 360.0; }
    // Phases, 0 up to 1.
    double ping() const { return _ping; }
    double halo() const { return _halo; }

    bool running() const { return _allowed; }
    int stepMs() const { return _alive ? aliveStepMs : idleStepMs; }
    int pingPeriod() const { return _busy ? busyPingPeriodMs : pingPeriodMs; }
    int haloPeriod() const { return _busy ? busyHaloPeriodMs : haloPeriodMs; }

    // Moves every running clock on by `ms`; the timer calls it with the time since its last step.
    void advance(qint64 ms);

signals:
    void inputsChanged();
    void spinChanged();
    void pingChanged();
    void haloChanged();

private:
    void _sync();
    void _step();

    bool _allowed = false;
    bool _alive = false;
    bool _busy = false;
    double _spin = 0;
    double _ping = 0;
    double _halo = 0;
    QTimer _timer;
    QElapsedTimer _sinceStep;
};
