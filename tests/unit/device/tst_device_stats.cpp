// Device statistics: the bridge's answers and log lines over a scripted channel, and the
// Linux channel over a /proc/stat file of the test's making and a real controller socket.
#include "core/services/device/device_stats.h"
#include "core/services/device/linux_device_stats_channel.h"
#include "support/fake_tunnel_controller.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;

// QTest stores table cells as QVariant, so a type used in addColumn and QFETCH must be known to
// the meta-type system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(NetworkCounters)

namespace {
// A channel that answers as a test says and counts its calls.
class ScriptedChannel final : public DeviceStatsChannel {
public:
    // Answer returns the object below, None an empty optional, and the other two throw. The bridge
    // must treat the two exceptions differently: one is final, the other concerns a single call.
    enum class Mode { Answer, None, NotImplemented, Fails };
    Mode mode = Mode::Answer;
    QJsonObject answer;
    int calls = 0;

    // Ignores the method name, so "cpu" and "network" get the same scripted behaviour. An
    // exception thrown in a coroutine body is kept in the task and rethrown to whoever awaits it.
    QCoro::Task<std::optional<QJsonObject>> invoke(QString) override
    {
        // Counted before the switch, so calls that end in an exception are included.
        ++calls;
        switch (mode) {
        case Mode::None: co_return std::nullopt;
        case Mode::NotImplemented: throw DeviceStatsNotImplemented();
        case Mode::Fails: throw std::runtime_error("channel broke");
        case Mode::Answer: break;
        }
        // A copy: handed an lvalue of another type than the task's, QCoro moves from it.
        co_return std::optional(answer);
    }
};

// Keeps a plain pointer to the channel beside the DeviceStats that owns it, so a test can change
// the script after ownership has moved. The pointer must not be used beyond the life of this
// object.
struct Bridge {
    ScriptedChannel* channel;
    DeviceStats stats;
    Bridge() : Bridge(std::make_unique<ScriptedChannel>()) {}

private:
    // Members are initialized in declaration order, so channel reads c.get() before stats moves
    // from c. With the two members swapped, the pointer would be null.
    explicit Bridge(std::unique_ptr<ScriptedChannel> c) : channel(c.get()), stats(std::move(c)) {}
};

// Replaces the whole file, so a shorter second text leaves nothing of the first behind. The QFile
// closes on return and the text can then be read. A failing QVERIFY leaves only this helper; the
// calling test carries on, already marked as failed.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}
} // namespace

class TestDeviceStats : public QObject {
    Q_OBJECT
private slots:
    void cpuAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<double>("percent");
        QTest::addColumn<bool>("isDevice");
        QTest::addColumn<QString>("formatted");
        // Half a percent rounds up in the text, 12.5 to "13%", while the stored percent keeps its
        // fraction.
        QTest::newRow("number, device") << QJsonObject{{"percent", 12.5}, {"scope", "device"}} << 12.5 << true << "13%";
        // Text is accepted after trimming. Any scope other than "device", like a missing one,
        // leaves isDevice false.
        QTest::newRow("numeric text") << QJsonObject{{"percent", " 7.4 "}, {"scope", "app"}} << 7.4 << false << "7%";
        QTest::newRow("text that is no number") << QJsonObject{{"percent", "high"}} << 0.0 << false << "0%";
        // Qt's text conversion accepts "inf" as a valid number, so a successful conversion is not
        // enough and finiteness has to be checked as well.
        QTest::newRow("text that is not finite") << QJsonObject{{"percent", "inf"}} << 0.0 << false << "0%";
        // An unusable percent becomes 0 but does not discard the answer: the scope is still read.
        QTest::newRow("missing") << QJsonObject{{"scope", "device"}} << 0.0 << true << "0%";
        QTest::newRow("wrong type") << QJsonObject{{"percent", QJsonArray{1}}} << 0.0 << false << "0%";
        QTest::newRow("scope case matters")
            << QJsonObject{{"percent", 99.5}, {"scope", "Device"}} << 99.5 << false << "100%";
    }
    void cpuAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(double, percent);
        QFETCH(bool, isDevice);
        QFETCH(QString, formatted);
        Bridge b;
        b.channel->answer = answer;
        const std::optional<CpuUsage> usage = runTask(b.stats.readCpu());
        QVERIFY(usage);
        QCOMPARE(usage->percent, percent);
        QCOMPARE(usage->isDevice, isDevice);
        QCOMPARE(usage->formatted(), formatted);
    }

    void networkAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::newRow("integers") << QJsonObject{{"rxBytes", 5000}, {"txBytes", 1200}} << qint64(5000) << qint64(1200);
        // 6,442,450,944 is 6 times 2^30 and does not fit 32 bits. It is far below 2^53, so the
        // double that carries it in JSON is exact.
        QTest::newRow("past 4 GiB") << QJsonObject{{"rxBytes", 6442450944.0}, {"txBytes", 1}} << qint64(6442450944)
                                    << qint64(1);
        // Each counter is read for itself: the unreadable "x" becomes 0 and the 42 beside it is
        // kept.
        QTest::newRow("texts") << QJsonObject{{"rxBytes", "42"}, {"txBytes", "x"}} << qint64(42) << qint64(0);
        // Fractions are cut towards zero, not rounded: 9.9 gives 9 and -0.5 gives 0.
        QTest::newRow("fractions cut") << QJsonObject{{"rxBytes", 9.9}, {"txBytes", -0.5}} << qint64(9) << qint64(0);
        QTest::newRow("absent") << QJsonObject{} << qint64(0) << qint64(0);
    }
    void networkAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        Bridge b;
        b.channel->answer = answer;
        QCOMPARE(runTask(b.stats.readNetwork()), std::optional(NetworkCounters{rx, tx}));
    }

    void countersSince_data()
    {
        QTest::addColumn<NetworkCounters>("now");
        QTest::addColumn<NetworkCounters>("earlier");
        QTest::addColumn<NetworkCounters>("moved");
        QTest::newRow("counting up") << NetworkCounters{9000, 1500} << NetworkCounters{7000, 1000}
                                     << NetworkCounters{2000, 500};
        // Received fell from 7000 to 5000, so it must have restarted and all 5000 count as new.
        // Sent is judged separately: 1200 - 1000 = 200.
        QTest::newRow("one counter reset")
            << NetworkCounters{5000, 1200} << NetworkCounters{7000, 1000} << NetworkCounters{5000, 200};
        QTest::newRow("no change") << NetworkCounters{7, 7} << NetworkCounters{7, 7} << NetworkCounters{0, 0};
    }
    void countersSince()
    {
        QFETCH(NetworkCounters, now);
        QFETCH(NetworkCounters, earlier);
        QFETCH(NetworkCounters, moved);
        QCOMPARE(now.since(earlier), moved);
    }

    // Without an implementation the bridge says so once and never asks again.
    void notImplemented()
    {
        Bridge b;
        b.channel->mode = ScriptedChannel::Mode::NotImplemented;
        QTest::ignoreMessage(QtWarningMsg, "Device stats: not implemented on this platform");
        // This first read reaches the channel and turns the bridge off. The later reads return
        // none without asking, and since the state is shared, a failed network read also stops CPU
        // reads.
        QCOMPARE(runTask(b.stats.readNetwork()), std::nullopt);
        QVERIFY(!b.stats.available());
        QCOMPARE(runTask(b.stats.readCpu()), std::nullopt);
        QCOMPARE(runTask(b.stats.readNetwork()), std::nullopt);
        // Three reads were made, but only the first may have reached the channel.
        QCOMPARE(b.channel->calls, 1);
    }

    // Any other trouble is one call's: logged, none, and the next call asks again.
    void failingCall()
    {
        Bridge b;
        b.channel->mode = ScriptedChannel::Mode::Fails;
        QTest::ignoreMessage(QtWarningMsg, "Device stats: 'cpu' failed channel broke");
        QCOMPARE(runTask(b.stats.readCpu()), std::nullopt);
        // A failed network read gives two lines: the warning about the call, and the notice that
        // counters are now missing. A failed CPU read gives only the first.
        QTest::ignoreMessage(QtWarningMsg, "Device stats: 'network' failed channel broke");
        QTest::ignoreMessage(QtInfoMsg, "Device stats: no network counters on this device");
        QCOMPARE(runTask(b.stats.readNetwork()), std::nullopt);
        QVERIFY(b.stats.available());
        b.channel->mode = ScriptedChannel::Mode::Answer;
        b.channel->answer = {{"rxBytes", 1}, {"txBytes", 2}};
        QCOMPARE(runTask(b.stats.readNetwork()), std::optional(NetworkCounters{1, 2}));
        // The two failures and the successful read each reached the channel, so a failure does not
        // switch the bridge off.
        QCOMPARE(b.channel->calls, 3);
    }

    // Missing counters are said once per stretch, not at every read of the status tick.
    void noCounters()
    {
        Bridge b;
        // Records every line in order. ignoreMessage alone would not do here, because it does not
        // fail on a message that comes once too often.
        const LogCapture log;
        const auto read = [&](ScriptedChannel::Mode mode) {
            b.channel->mode = mode;
            return runTask(b.stats.readNetwork());
        };
        // Set once for all reads; the mode passed to read() decides whether the channel hands it
        // out.
        b.channel->answer = {{"rxBytes", 1}, {"txBytes", 2}};
        QCOMPARE(read(ScriptedChannel::Mode::None), std::nullopt);
        QCOMPARE(read(ScriptedChannel::Mode::None), std::nullopt);
        QVERIFY(b.stats.available());
        const std::optional<NetworkCounters> counters{{1, 2}};
        QCOMPARE(read(ScriptedChannel::Mode::Answer), counters);
        QCOMPARE(read(ScriptedChannel::Mode::Answer), counters);
        QCOMPARE(read(ScriptedChannel::Mode::None), std::nullopt);
        // Five reads, none, none, counters, counters, none, give three lines: one for each change
        // of state and nothing for a repeat. The first missing read counts as a change, the last
        // starts a new stretch.
        QCOMPARE(log.lines(),
                 QStringList({"tessaro.device: Device stats: no network counters on this device",
                              "tessaro.device: Device stats: network counters are back",
                              "tessaro.device: Device stats: no network counters on this device"}));
    }

    // The Linux "cpu": the whole device's load between two reads, from the aggregate line.
    void linuxCpuLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stat");
        // The fields add up to 1,000 without the guest value 50. Idle 700 and I/O wait 100 both
        // count as not busy, which leaves 200. The cpu0 and intr lines must not enter the sum.
        writeFile(path, "cpu  100 0 100 700 100 0 0 0 50 0\ncpu0 1 2 3 4\nintr 5\n");
        // No controller listens on this socket path, and the "cpu" method has to work without one.
        // The same channel serves all three reads because it remembers the previous counters.
        LinuxDeviceStatsChannel channel(TunnelControllerClient(dir.filePath("none.sock"), 100ms), path);
        QJsonObject first = runTask(channel.invoke("cpu")).value();
        // Since boot: 200 busy of 1,000 (guest time is inside user time and not counted twice).
        QCOMPARE(first.value("percent").toDouble(), 20.0);
        QCOMPARE(first.value("scope").toString(), QStringLiteral("device"));
        // 300 more busy, 100 more idle: 75 % in between.
        writeFile(path, "cpu  300 0 200 800 100 0 0 0 50 0\n");
        // The total went from 1,000 to 1,400 and the busy part from 200 to 500, so the load is 300
        // / 400. Using the totals alone would give about 36 %.
        QCOMPARE(runTask(channel.invoke("cpu")).value().value("percent").toDouble(), 75.0);
        // Counters that went backwards (a restored snapshot) fall back to the totals.
        writeFile(path, "cpu  10 0 0 90 0 0 0 0\n");
        // 10 busy of 100 in total. A difference from the previous read would be negative here.
        QCOMPARE(runTask(channel.invoke("cpu")).value().value("percent").toDouble(), 10.0);
    }

    void procStatLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("modern") << QByteArray("cpu  1 2 3 4 5 6 7 8 9 10\n") << true;
        // Four fields are the minimum, and the fields a short line lacks do not make it
        // unreadable.
        QTest::newRow("old kernel, four fields") << QByteArray("cpu 1 2 3 4\n") << true;
        QTest::newRow("empty") << QByteArray() << false;
        // The label must be exactly "cpu". Matching only its beginning would take one core's
        // figures for the whole device.
        QTest::newRow("per-core line first") << QByteArray("cpu0 1 2 3 4\n") << false;
        QTest::newRow("too few fields") << QByteArray("cpu 1 2 3\n") << false;
        QTest::newRow("not a number") << QByteArray("cpu 1 2 x 4\n") << false;
        QTest::newRow("negative") << QByteArray("cpu 1 2 -3 4\n") << false;
        // Twenty nines exceed even an unsigned 64-bit integer, so the line is refused and the
        // value is not wrapped or clamped.
        QTest::newRow("absurdly large") << QByteArray("cpu 1 2 99999999999999999999 4\n") << false;
    }
    void procStatLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QCOMPARE(LinuxDeviceStatsChannel::parseProcStat(text).has_value(), readable);
    }

    void linuxCpuUnreadable()
    {
        QTemporaryDir dir;
        // The stat path names a file that does not exist. Going through DeviceStats and not the
        // bare channel shows that the bridge files this under failed calls.
        DeviceStats stats(std::make_unique<LinuxDeviceStatsChannel>(
            TunnelControllerClient(dir.filePath("none.sock"), 100ms), dir.filePath("nope")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Device stats: 'cpu' failed cannot read "));
        QCOMPARE(runTask(stats.readCpu()), std::nullopt);
        // An unreadable file is not the same as a missing implementation, so later reads are still
        // allowed.
        QVERIFY(stats.available());
    }

    // The Linux "network": the controller's counters; none while no tunnel exists; any
    // other trouble with the controller is a failed call.
    void linuxNetwork_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<bool>("deny");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("counters") << Behaviour::answer() << true << false << "counters";
        // The controller answers properly but has no counters to give, so the result is an empty
        // optional and not an error.
        QTest::newRow("no tunnel") << Behaviour::answer() << false << false << "none";
        QTest::newRow("denied") << Behaviour::answer() << true << true << "error";
        QTest::newRow("garbage") << Behaviour::garbage() << true << false << "error";
        QTest::newRow("silent") << Behaviour::silent() << true << false << "error";
    }
    void linuxNetwork()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, tunnel);
        QFETCH(bool, deny);
        QFETCH(QString, outcome);
        FakeTunnelController controller;
        controller.script("stats", behaviour);
        controller.setDenyAll(deny);
        // Without this call the fake controller has no counters, which stands for "no tunnel".
        if (tunnel)
            controller.setCounters(std::pair<qint64, qint64>{5000, 1200});
        // The short time limit keeps the "silent" row brief. The stat path is left at its default,
        // since only "network" is asked for.
        LinuxDeviceStatsChannel channel(TunnelControllerClient(controller.socketPath(), 200ms));
        if (outcome == "error") {
            // The channel lets the controller's exception through; turning it into a log line and
            // none is the bridge's work.
            QVERIFY_THROWS_EXCEPTION(TunnelControllerError, runTask(channel.invoke("network")));
            return;
        }
        const std::optional<QJsonObject> answer = runTask(channel.invoke("network"));
        QCOMPARE(answer.has_value(), outcome == "counters");
        if (answer)
            QCOMPARE(NetworkCounters::fromJson(*answer), (NetworkCounters{5000, 1200}));
    }

    // Read every second, the counters come over one connection: opened again after a
    // failed read, and after the controller went away and came back.
    void linuxNetworkKeepsOneConnection()
    {
        FakeTunnelController controller;
        controller.setCounters(std::pair<qint64, qint64>{5000, 1200});
        LinuxDeviceStatsChannel channel(TunnelControllerClient(controller.socketPath(), 200ms));
        // value() throws when the channel returns none, so a lost tunnel cannot pass for zero
        // counters.
        const auto read = [&] { return NetworkCounters::fromJson(runTask(channel.invoke("network")).value()); };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(read(), (NetworkCounters{5000, 1200}));
        // Three reads over one connection. Opening one per read would count 3 here.
        QCOMPARE(controller.connectionCount(), 1);

        // After an answer it cannot read, the channel must give the connection up. The two good
        // reads that follow share a single new one, which brings the count to 2.
        controller.script("stats", Behaviour::garbage());
        QVERIFY_THROWS_EXCEPTION(TunnelControllerError, read());
        controller.script("stats", Behaviour::answer());
        QCOMPARE(read(), (NetworkCounters{5000, 1200}));
        QCOMPARE(read(), (NetworkCounters{5000, 1200}));
        QCOMPARE(controller.connectionCount(), 2);

        // The same controller object listens again, so its connection count goes on from 2 and
        // does not start over.
        controller.shutDown();
        QVERIFY(controller.listen());
        // A read may still meet the closed connection before its end is seen; the next
        // one opens a new connection.
        std::optional<NetworkCounters> counters;
        // Allows for one failed read at most. If the second attempt fails too, counters stays
        // empty and the comparison below reports it.
        for (int attempt = 0; attempt < 2 && !counters; ++attempt) {
            try {
                counters = read();
            } catch (const TunnelControllerError&) {
            }
        }
        QCOMPARE(counters, std::optional(NetworkCounters{5000, 1200}));
        // One more connection than before the restart: a failed first attempt must not have opened
        // one of its own.
        QCOMPARE(controller.connectionCount(), 3);
    }

    void linuxUnknownMethod()
    {
        // The exception type matters more than the failure, because DeviceStatsNotImplemented is
        // what makes the bridge stop asking for good.
        LinuxDeviceStatsChannel channel;
        QVERIFY_THROWS_EXCEPTION(DeviceStatsNotImplemented, runTask(channel.invoke("battery")));
    }
};

QTEST_GUILESS_MAIN(TestDeviceStats)
#include "tst_device_stats.moc"
