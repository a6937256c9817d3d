// The processor-load readout: it samples at once and then on its interval while sampling,
// reads nothing while not (the window hidden), and samples at once when sampling again.
#include "core/services/device/device_stats.h"
#include "features/home/presentation/readouts/cpu_readout.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Answers every "cpu" call with the next load and counts the calls.
class CountingChannel final : public DeviceStatsChannel {
public:
    int calls = 0;

    QCoro::Task<std::optional<QJsonObject>> invoke(QString) override
    {
        ++calls;
        co_return QJsonObject{{"percent", 10 + calls}, {"scope", "device"}};
    }
};

struct Readout {
    CountingChannel* channel;
    DeviceStats stats;
    CpuReadout readout;
    explicit Readout(std::chrono::milliseconds interval) : Readout(std::make_unique<CountingChannel>(), interval) {}

private:
    Readout(std::unique_ptr<CountingChannel> c, std::chrono::milliseconds interval)
        : channel(c.get()), stats(std::move(c)), readout(stats, interval)
    {
    }
};
} // namespace

class TestCpuReadout : public QObject {
    Q_OBJECT
private slots:
    void samplesOnlyWhileSampling()
    {
        Readout r(20ms);
        QCOMPARE(r.channel->calls, 1); // at once
        QTRY_COMPARE(r.readout.value(), QStringLiteral("11%"));
        QTRY_VERIFY(r.channel->calls >= 3);

        QSignalSpy switched(&r.readout, &CpuReadout::samplingChanged);
        r.readout.setSampling(false);
        QVERIFY(!r.readout.sampling());
        QCOMPARE(switched.count(), 1);
        const int stoppedAt = r.channel->calls;
        // Several intervals pass without a read.
        QTest::qWait(120);
        QCOMPARE(r.channel->calls, stoppedAt);

        r.readout.setSampling(true);
        QCOMPARE(switched.count(), 2);
        QCOMPARE(r.channel->calls, stoppedAt + 1); // at once, not an interval later
        QTRY_VERIFY(r.channel->calls >= stoppedAt + 3);

        r.readout.setSampling(true); // no change, no extra sample
        QCOMPARE(switched.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCpuReadout)
#include "tst_cpu_readout.moc"
