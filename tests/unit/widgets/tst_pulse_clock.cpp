// The loading placeholder's breathing: its curve over a period, its resting value, and
// that it steps while running and rests at 1 once stopped.
#include "widgets/loading/pulse_clock.h"

#include <QSignalSpy>
#include <QTest>

class TestPulseClock : public QObject {
    Q_OBJECT
private slots:
    void curve_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<double>("value");
        QTest::newRow("start") << qint64(0) << 1.0;
        // 1 - 0.55 / 2 = 0.725. The same value is expected at 1350 ms, as the curve rises the way
        // it fell.
        QTest::newRow("halfway down") << qint64(450) << 1 - 0.55 / 2;
        QTest::newRow("lowest") << qint64(900) << PulseClock::low;
        QTest::newRow("halfway up") << qint64(1350) << 1 - 0.55 / 2;
        // The column is declared as qint64, and Qt Test wants the exact type, hence the casts.
        QTest::newRow("next period") << qint64(PulseClock::periodMs + 900) << PulseClock::low;
    }
    void curve()
    {
        QFETCH(qint64, ms);
        QFETCH(double, value);
        QVERIFY(qAbs(PulseClock::valueAt(ms) - value) < 1e-9);
    }

    void stepsWhileRunningAndRestsWhenStopped()
    {
        PulseClock clock;
        QCOMPARE(clock.value(), 1.0);
        QSignalSpy steps(&clock, &PulseClock::valueChanged);
        clock.setRunning(true);
        QVERIFY(clock.running());
        QTRY_VERIFY(steps.count() >= 2);
        QVERIFY(clock.value() < 1);
        clock.setRunning(false);
        QCOMPARE(clock.value(), 1.0);
        // Counted after the stop, since going back to 1 may itself emit a signal.
        const int stoppedAt = steps.count();
        // Waits three step lengths with the event loop running, so a timer left active would show
        // up as extra steps.
        QTest::qWait(3 * PulseClock::stepMs);
        QCOMPARE(steps.count(), stoppedAt);
    }
};

QTEST_GUILESS_MAIN(TestPulseClock)
#include "tst_pulse_clock.moc"
