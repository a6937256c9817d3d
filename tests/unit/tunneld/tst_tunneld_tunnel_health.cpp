#include "tunnel_health.h"

#include <QTest>

using namespace std::chrono_literals;

// The health rules of a connected tunnel, driven by samples and a clock of the test's own.
class TestTunnelHealth : public QObject {
    Q_OBJECT
private slots:
    void verdictOfATrafficPattern_data();
    void verdictOfATrafficPattern();
    void probesOnceASilence();
    void retriesWithBackoffThenGivesUp();
    void restartAfterResumeOrNetworkChange();
};

Q_DECLARE_METATYPE(TunnelHealth::Verdict)

namespace {

constexpr qint64 wallStart = 1'000'000;

} // namespace

void TestTunnelHealth::verdictOfATrafficPattern_data()
{
    // One sample a second: bytes received and sent per second, and the handshake's age.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("rxPerSecond");
    QTest::addColumn<int>("txPerSecond");
    QTest::addColumn<int>("handshakeAge");
    QTest::addColumn<TunnelHealth::Verdict>("last");
    QTest::addColumn<int>("firstReconnectAt"); // -1: never
    QTest::addColumn<int>("probeAt");          // -1: never; at most one probe a silence

    QTest::newRow("traffic both ways") << 30 << 500 << 500 << 10 << TunnelHealth::Verdict::Healthy << -1 << -1;
    QTest::newRow("idle tunnel") << 30 << 0 << 0 << 10 << TunnelHealth::Verdict::Healthy << -1 << -1;
    QTest::newRow("sending into silence") << 20 << 0 << 300 << 10 << TunnelHealth::Verdict::Healthy << 15 << 5;
    QTest::newRow("silent for less than the limit")
        << 14 << 0 << 300 << 10 << TunnelHealth::Verdict::Healthy << -1 << 5;
    QTest::newRow("silent for less than the probe")
        << 4 << 0 << 300 << 10 << TunnelHealth::Verdict::Healthy << -1 << -1;
    QTest::newRow("old handshake while sending")
        << 3 << 100 << 300 << 200 << TunnelHealth::Verdict::Healthy << -1 << -1;
    QTest::newRow("old handshake, nothing back") << 3 << 0 << 300 << 200 << TunnelHealth::Verdict::Healthy << 1 << -1;
    QTest::newRow("old handshake when idle") << 30 << 0 << 0 << 500 << TunnelHealth::Verdict::Healthy << -1 << -1;
}

void TestTunnelHealth::verdictOfATrafficPattern()
{
    QFETCH(int, seconds);
    QFETCH(int, rxPerSecond);
    QFETCH(int, txPerSecond);
    QFETCH(int, handshakeAge);
    QFETCH(TunnelHealth::Verdict, last);
    QFETCH(int, firstReconnectAt);
    QFETCH(int, probeAt);
    TunnelHealth health;
    const auto start = TunnelHealth::Clock::time_point{};
    health.reset(start);
    int reconnectAt = -1;
    QList<int> probes;
    TunnelHealth::Verdict verdict = TunnelHealth::Verdict::Healthy;
    for (int s = 0; s <= seconds; ++s) {
        const HealthSample sample{quint64(s) * rxPerSecond, quint64(s) * txPerSecond, wallStart + s - handshakeAge};
        verdict = health.observe(sample, start + std::chrono::seconds(s), wallStart + s);
        if (verdict == TunnelHealth::Verdict::Reconnect && reconnectAt < 0)
            reconnectAt = s;
        if (verdict == TunnelHealth::Verdict::Probe)
            probes << s;
    }
    QCOMPARE(reconnectAt, firstReconnectAt);
    QCOMPARE(probes, probeAt < 0 ? QList<int>{} : QList<int>{probeAt});
    if (firstReconnectAt < 0)
        QCOMPARE(verdict, last);
    else
        QVERIFY(health.reconnecting());
}

void TestTunnelHealth::probesOnceASilence()
{
    TunnelHealth health;
    const auto start = TunnelHealth::Clock::time_point{};
    health.reset(start);
    QList<int> probes;
    quint64 rx = 0;
    for (int s = 0; s <= 40; ++s) {
        if (s == 7)
            rx += 92; // the probe's answer
        const auto verdict = health.observe(HealthSample{rx, quint64(s) * 300, wallStart},
                                            start + std::chrono::seconds(s), wallStart + s);
        QVERIFY2(verdict != TunnelHealth::Verdict::Reconnect || s >= 7 + 15, qPrintable(QString::number(s)));
        if (verdict == TunnelHealth::Verdict::Probe)
            probes << s;
    }
    // Sending since 0: a probe at 5, answered at 7; the next silence probes at 12.
    QCOMPARE(probes, (QList<int>{5, 12}));
}

void TestTunnelHealth::retriesWithBackoffThenGivesUp()
{
    TunnelHealth health;
    const auto start = TunnelHealth::Clock::time_point{};
    health.reset(start);
    QList<int> attempts;
    TunnelHealth::Verdict verdict = TunnelHealth::Verdict::Healthy;
    int s = 0;
    for (; s <= 120 && verdict != TunnelHealth::Verdict::GiveUp; ++s) {
        verdict = health.observe(HealthSample{0, quint64(s) * 100, wallStart}, start + std::chrono::seconds(s),
                                 wallStart + s);
        if (verdict == TunnelHealth::Verdict::Reconnect)
            attempts << s;
    }
    // Silent from the start: the first attempt at 15 s, then 1, 2, 4, 8, 8, ... seconds apart,
    // and after 60 s of reconnecting it gives up.
    QCOMPARE(attempts.mid(0, 6), (QList<int>{15, 16, 18, 22, 30, 38}));
    QCOMPARE(verdict, TunnelHealth::Verdict::GiveUp);
    QCOMPARE(s - 1, 75);

    // A completed handshake with bytes received ends reconnecting.
    TunnelHealth again;
    again.reset(start);
    for (int t = 0; t <= 16; ++t)
        again.observe(HealthSample{0, quint64(t) * 100, wallStart}, start + std::chrono::seconds(t), wallStart + t);
    QVERIFY(again.reconnecting());
    // The peer's handshake initiation arriving is not enough: no handshake completed.
    QCOMPARE(again.observe(HealthSample{148, 1700, wallStart}, start + 17s, wallStart + 17),
             TunnelHealth::Verdict::Healthy);
    QVERIFY(again.reconnecting());
    QCOMPARE(again.observe(HealthSample{240, 1800, wallStart + 18}, start + 18s, wallStart + 18),
             TunnelHealth::Verdict::Recovered);
    QVERIFY(!again.reconnecting());
}

void TestTunnelHealth::restartAfterResumeOrNetworkChange()
{
    using Verdict = TunnelHealth::Verdict;
    const auto start = TunnelHealth::Clock::time_point{};
    // Connected and sending; then an hour of sleep: the monotonic clock stood still, the
    // wall clock did not, so the handshake looks an hour old.
    const auto connectedAndAsleep = [&](TunnelHealth& health) {
        health.reset(start);
        for (int s = 0; s <= 5; ++s)
            QCOMPARE(health.observe(HealthSample{quint64(s) * 100, quint64(s) * 100, wallStart},
                                    start + std::chrono::seconds(s), wallStart + s),
                     Verdict::Healthy);
    };
    const qint64 wake = wallStart + 3600;

    // The first sample after it, should it come before the resume is announced, tells of the
    // sleep instead of judging an hour-old handshake; so does a second, later sleep.
    TunnelHealth unaware;
    connectedAndAsleep(unaware);
    QCOMPARE(unaware.observe(HealthSample{500, 700, wallStart}, start + 6s, wake), Verdict::Slept);
    QCOMPARE(unaware.observe(HealthSample{600, 800, wake}, start + 7s, wake + 1), Verdict::Healthy);
    QCOMPARE(unaware.observe(HealthSample{700, 900, wake}, start + 8s, wake + 2), Verdict::Healthy);
    QCOMPARE(unaware.observe(HealthSample{700, 900, wake}, start + 9s, wake + 3 + 11), Verdict::Slept);

    // With one, the peers set again (counters and handshake start over) are waited for,
    // and the fresh handshake completes the check once.
    TunnelHealth health;
    connectedAndAsleep(health);
    health.restart(start + 6s, wake);
    QCOMPARE(health.observe(HealthSample{0, 148, 0}, start + 7s, wake + 1), Verdict::Healthy);
    QCOMPARE(health.observe(HealthSample{0, 296, 0}, start + 8s, wake + 2), Verdict::Healthy);
    QCOMPARE(health.observe(HealthSample{92, 400, wake + 2}, start + 9s, wake + 3), Verdict::Recovered);
    QCOMPARE(health.observe(HealthSample{200, 500, wake + 2}, start + 10s, wake + 4), Verdict::Healthy);
    QVERIFY(!health.reconnecting());

    // No handshake after the restart, and sending into silence: the usual limit, counted
    // from the first sample after the restart.
    TunnelHealth silent;
    connectedAndAsleep(silent);
    silent.restart(start + 6s, wake);
    int reconnectAt = -1;
    for (int s = 7; s <= 30 && reconnectAt < 0; ++s) {
        if (silent.observe(HealthSample{0, quint64(s) * 100, 0}, start + std::chrono::seconds(s), wake + s)
            == Verdict::Reconnect)
            reconnectAt = s;
    }
    QCOMPARE(reconnectAt, 7 + 15);

    // A reconnect under way goes on; its time to give up starts again.
    TunnelHealth reconnecting;
    reconnecting.reset(start);
    for (int s = 0; s <= 15; ++s)
        reconnecting.observe(HealthSample{0, quint64(s) * 100, wallStart}, start + std::chrono::seconds(s),
                             wallStart + s);
    QVERIFY(reconnecting.reconnecting());
    reconnecting.restart(start + 50s, wallStart + 50);
    Verdict verdict = Verdict::Healthy;
    int s = 51;
    for (; s <= 200 && verdict != Verdict::GiveUp; ++s)
        verdict = reconnecting.observe(HealthSample{0, quint64(s) * 100, wallStart}, start + std::chrono::seconds(s),
                                       wallStart + s);
    QCOMPARE(s - 1, 50 + 60);
    QVERIFY(reconnecting.reconnecting());
}

QTEST_GUILESS_MAIN(TestTunnelHealth)
#include "tst_tunneld_tunnel_health.moc"
