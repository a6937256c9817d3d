#include "tunnel_health.h"

#include <QTest>

using namespace std::chrono_literals;

// The health rules of a connected tunnel, driven by samples and a clock of the test's own.
class TestTunnelHealth : public QObject {
    Q_OBJECT
private slots:
    void verdictOfATrafficPattern_data();
    void verdictOfATrafficPattern();
    void retriesWithBackoffThenGivesUp();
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

    QTest::newRow("traffic both ways") << 30 << 500 << 500 << 10 << TunnelHealth::Verdict::Healthy << -1;
    QTest::newRow("idle tunnel") << 30 << 0 << 0 << 10 << TunnelHealth::Verdict::Healthy << -1;
    QTest::newRow("sending into silence") << 20 << 0 << 300 << 10 << TunnelHealth::Verdict::Healthy << 15;
    QTest::newRow("silent for less than the limit") << 14 << 0 << 300 << 10 << TunnelHealth::Verdict::Healthy << -1;
    QTest::newRow("old handshake while sending") << 3 << 100 << 300 << 200 << TunnelHealth::Verdict::Healthy << -1;
    QTest::newRow("old handshake, nothing back") << 3 << 0 << 300 << 200 << TunnelHealth::Verdict::Healthy << 1;
    QTest::newRow("old handshake when idle") << 30 << 0 << 0 << 500 << TunnelHealth::Verdict::Healthy << -1;
}

void TestTunnelHealth::verdictOfATrafficPattern()
{
    QFETCH(int, seconds);
    QFETCH(int, rxPerSecond);
    QFETCH(int, txPerSecond);
    QFETCH(int, handshakeAge);
    QFETCH(TunnelHealth::Verdict, last);
    QFETCH(int, firstReconnectAt);
    TunnelHealth health;
    const auto start = TunnelHealth::Clock::time_point{};
    health.reset(start);
    int reconnectAt = -1;
    TunnelHealth::Verdict verdict = TunnelHealth::Verdict::Healthy;
    for (int s = 0; s <= seconds; ++s) {
        const HealthSample sample{quint64(s) * rxPerSecond, quint64(s) * txPerSecond, wallStart + s - handshakeAge};
        verdict = health.observe(sample, start + std::chrono::seconds(s), wallStart + s);
        if (verdict == TunnelHealth::Verdict::Reconnect && reconnectAt < 0)
            reconnectAt = s;
    }
    QCOMPARE(reconnectAt, firstReconnectAt);
    if (firstReconnectAt < 0)
        QCOMPARE(verdict, last);
    else
        QVERIFY(health.reconnecting());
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
        verdict = health.observe(HealthSample{0, quint64(s) * 100, wallStart}, start + std::chrono::seconds(s), wallStart + s);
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
    QCOMPARE(again.observe(HealthSample{148, 1700, wallStart}, start + 17s, wallStart + 17), TunnelHealth::Verdict::Healthy);
    QVERIFY(again.reconnecting());
    QCOMPARE(again.observe(HealthSample{240, 1800, wallStart + 18}, start + 18s, wallStart + 18), TunnelHealth::Verdict::Recovered);
    QVERIFY(!again.reconnecting());
}

QTEST_GUILESS_MAIN(TestTunnelHealth)
#include "tst_tunneld_tunnel_health.moc"
