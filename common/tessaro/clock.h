#pragma once

#include <QDateTime>

// The source of "now". Services take a Clock so that tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The wall clock, shared by everything that is not under test.
    static Clock& system();
};

// A clock that only moves when told to (tests, simulations).
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) : _now(std::move(start)) {}
    QDateTime now() const override { return _now; }
    void set(QDateTime value) { _now = std::move(value); }
    void advance(qint64 msecs) { _now = _now.addMSecs(msecs); }

private:
    QDateTime _now;
};
