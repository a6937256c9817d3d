#include "core/app/service_locator.h"
#include "features/speed_test/data/client/speed_test_client.h"
#include "features/speed_test/data/datasources/speed_test_remote_datasource_impl.h"
#include "features/speed_test/domain/entities/progress_gate.h"
#include "features/speed_test/domain/entities/transfer_stopwatch.h"
#include "features/speed_test/presentation/bloc/speed_test_bloc.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

namespace {
// A speed-test service on the test server. The stopwatch clock is moved by the server
// itself: the download is answered "4 s" after the request began, the upload accepted
// "8 s" after it began.
struct SpeedService {
    qint64 clockMicros = 0;
    qint64 uploadedBytes = -1;
    QByteArray uploadType;

    // `extraBytes`: sent beyond the bytes asked for.
    void install(ApiTestEnv& env, int downloadStatus = 200, int pingStatus = 204, qint64 extraBytes = 0)
    {
        env.server.on("GET", "/__down", [this, downloadStatus, extraBytes](const TestHttpServer::Received& r) {
            clockMicros += 4'000'000;
            const qint64 bytes = r.query.queryItemValue("bytes").toLongLong() + extraBytes;
            return TestHttpServer::Answer::text(downloadStatus, QByteArray(bytes, 'x'), "application/octet-stream");
        });
        env.server.on("POST", "/__up", [this](const TestHttpServer::Received& r) {
            clockMicros += 8'000'000;
            uploadedBytes = r.body.size();
            uploadType = r.header("content-type");
            return TestHttpServer::Answer::empty(200);
        });
        env.server.on("HEAD", "/generate_204", TestHttpServer::Answer::empty(pingStatus));
        const QString check = env.server.url(QStringLiteral("/generate_204")).toString();
        sl.registerLazySingleton<SpeedTestRemoteDatasource>(
            [check] { return std::make_shared<SpeedTestRemoteDatasourceImpl>(check); });
    }

    SpeedTestBloc::Settings settings(ApiTestEnv& env)
    {
        SpeedTestBloc::Settings s;
        s.serviceUrl = env.server.baseUrl().toString();
        s.micros = [this] { return clockMicros; };
        return s;
    }
};

void waitUntilIdle(SpeedTestBloc& bloc)
{
    // A run adds GetPing at its end: wait for both handlers.
    QTRY_VERIFY_WITH_TIMEOUT(bloc.pendingHandlers() == 0 && bloc.state().status != Status::Loading, 20000);
}
} // namespace

class TestSpeedTest : public QObject {
    Q_OBJECT
private slots:
    void progressGate_data()
    {
        QTest::addColumn<QList<qint64>>("elapsed");
        QTest::addColumn<QList<qint64>>("passed");
        QTest::newRow("first report needs 100 ms") << QList<qint64>{0, 50, 99, 100} << QList<qint64>{100};
        QTest::newRow("then more than 99 ms apart")
            << QList<qint64>{100, 150, 199, 200, 201, 300, 301} << QList<qint64>{100, 200, 300};
        QTest::newRow("a long gap passes once") << QList<qint64>{5000, 5001, 5099, 5100} << QList<qint64>{5000, 5100};
    }
    void progressGate()
    {
        QFETCH(QList<qint64>, elapsed);
        ProgressGate gate;
        QList<qint64> out;
        for (qint64 ms : elapsed) {
            if (gate.pass(ms))
                out << ms;
        }
        QTEST(out, "passed");
    }

    // A phase's time ends at the report that completed the body; whatever the caller does
    // with the body afterwards (collecting it, releasing the reply) is not counted.
    void transferStopwatch_data()
    {
        QTest::addColumn<QList<qint64>>("clock");   // successive readings, the first at the start
        QTest::addColumn<QList<bool>>("finishes");  // per report: does it complete the body?
        QTest::addColumn<QList<qint64>>("elapsed"); // what each report sees
        QTest::addColumn<qint64>("stopped");
        QTest::newRow("ends at the completing report")
            << QList<qint64>{1'000, 2'000, 4'001'000, 5'000'000} << QList<bool>{false, true}
            << QList<qint64>{1'000, 4'000'000} << qint64(4'000'000);
        QTest::newRow("later reports keep the end")
            << QList<qint64>{0, 3'000'000, 3'500'000, 9'000'000} << QList<bool>{true, true, false}
            << QList<qint64>{3'000'000, 3'000'000, 3'500'000} << qint64(3'000'000);
        QTest::newRow("no completing report: ends at stop")
            << QList<qint64>{500, 1'500, 8'000'500} << QList<bool>{false} << QList<qint64>{1'000} << qint64(8'000'000);
        QTest::newRow("no report at all") << QList<qint64>{10, 10} << QList<bool>{} << QList<qint64>{} << qint64(0);
    }
    void transferStopwatch()
    {
        QFETCH(QList<qint64>, clock);
        QFETCH(QList<bool>, finishes);
        qsizetype next = 0;
        TransferStopwatch watch([&] { return clock.value(next++, clock.last()); });
        QList<qint64> seen;
        for (bool completes : finishes)
            seen << (completes ? watch.finish() : watch.elapsed());
        QTEST(seen, "elapsed");
        QTEST(watch.stop(), "stopped");
    }

    void runMeasuresBothPhasesThenPing()
    {
        ApiTestEnv env;
        SpeedService service;
        service.install(env);
        SpeedTestBloc bloc(service.settings(env));
        QList<SpeedTestState> seen;
        connect(&bloc, &StateHolder::stateChanged, this, [&] { seen << bloc.state(); });
        bloc.add(StartSpeedTest{});
        waitUntilIdle(bloc);

        const SpeedTestState& s = bloc.state();
        QCOMPARE(s.status, Status::Success);
        QCOMPARE(s.downloadStatus, Status::Success);
        QCOMPARE(s.uploadStatus, Status::Success);
        QCOMPARE(s.downloadSpeed->rate, 40.0); // 20,000,000 bytes in 4 s
        QCOMPARE(s.uploadSpeed->rate, 10.0);   // 10,000,000 bytes in 8 s
        QVERIFY(s.ping.has_value());
        QCOMPARE(service.uploadedBytes, qint64(10'000'000));
        QCOMPARE(service.uploadType, QByteArray("application/octet-stream"));
        QCOMPARE(env.server.count("/generate_204"), 1);

        // The first emissions reset the state and mark the run as loading.
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen[0].status, Status::Loading);
        // Progress reports: the download's clock jumped 4 s once, so at most one report
        // (and none at all during the upload, whose clock had not moved yet).
        int downloadReports = 0;
        for (const auto& st : seen) {
            if (st.downloadStatus == Status::Initial && st.downloadSpeed)
                ++downloadReports;
        }
        QVERIFY(downloadReports <= 1);
    }

    void failingDownloadEndsRunWithoutPing()
    {
        ApiTestEnv env;
        SpeedService service;
        service.install(env, 503);
        SpeedTestBloc bloc(service.settings(env));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Desktop speed test failed"));
        bloc.add(StartSpeedTest{});
        waitUntilIdle(bloc);
        QCOMPARE(bloc.state().status, Status::Error);
        QCOMPARE(bloc.state().downloadStatus, Status::Initial);
        QVERIFY(!bloc.state().hasDownloadSpeed()); // the error page is no measured transfer
        QCOMPARE(env.server.count("/generate_204"), 0);
        QCOMPARE(env.toastCount(), 0); // the measurement client has no toasts
    }

    void downloadLargerThanAskedEndsRun()
    {
        ApiTestEnv env;
        SpeedService service;
        service.install(env, 200, 204, SpeedTestClient::answerSlackBytes + 1);
        SpeedTestBloc bloc(service.settings(env));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Desktop speed test failed speed test: the answer passed its limit"));
        bloc.add(StartSpeedTest{});
        waitUntilIdle(bloc);
        QCOMPARE(bloc.state().status, Status::Error);
        QCOMPARE(bloc.state().downloadStatus, Status::Initial);
        QCOMPARE(env.server.count("/__up"), 0);
        QCOMPARE(env.server.count("/generate_204"), 0);
    }

    void failingPingKeepsThroughput()
    {
        ApiTestEnv env;
        SpeedService service;
        service.install(env, 200, 302); // a redirect is not followed
        SpeedTestBloc bloc(service.settings(env));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Speed Test Remote DataSource: "));
        bloc.add(StartSpeedTest{});
        waitUntilIdle(bloc);
        QCOMPARE(bloc.state().status, Status::Error);
        QVERIFY(bloc.state().message.has_value());
        QVERIFY(!bloc.state().ping.has_value());
        QCOMPARE(bloc.state().downloadSpeed->rate, 40.0);
        QCOMPARE(bloc.state().uploadSpeed->rate, 10.0);
        QCOMPARE(env.toastCount(), 1);
    }

    // Showing the screen again during a run joins that run: one set of transfers, one
    // round trip, one state; once it has ended, a start runs again.
    void startDuringARunJoinsIt()
    {
        ApiTestEnv env;
        SpeedService service;
        service.install(env);
        SpeedTestBloc bloc(service.settings(env));
        bloc.add(StartSpeedTest{});
        QVERIFY(bloc.running());
        bloc.add(StartSpeedTest{});
        waitUntilIdle(bloc);
        bloc.add(StartSpeedTest{}); // after the ping: must not count as joining
        QVERIFY(bloc.running());
        waitUntilIdle(bloc);
        QVERIFY(!bloc.running());
        QCOMPARE(env.server.count("/__down"), 2);
        QCOMPARE(env.server.count("/__up"), 2);
        QCOMPARE(env.server.count("/generate_204"), 2);
        QCOMPARE(bloc.state().downloadSpeed->rate, 40.0);
        QCOMPARE(bloc.state().uploadSpeed->rate, 10.0);
    }

    void testingUntilTheRoundTripEnds_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("ping");
        QTest::addColumn<bool>("testing");
        QTest::newRow("never run") << Status::Initial << false << false;
        QTest::newRow("started") << Status::Loading << false << true;
        QTest::newRow("measuring") << Status::Success << false << true;
        QTest::newRow("done") << Status::Success << true << false;
        QTest::newRow("failed") << Status::Error << false << false;
        QTest::newRow("failure") << Status::Failure << false << false;
    }
    void testingUntilTheRoundTripEnds()
    {
        QFETCH(Status, status);
        QFETCH(bool, ping);
        SpeedTestState state = SpeedTestState().withStatus(status);
        if (ping)
            state = state.withPing(12);
        QTEST(state.testing(), "testing");
    }

    void speedResult_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<double>("rate");
        QTest::newRow("40 Mbps") << qint64(20'000'000) << qint64(4'000'000) << 40.0;
        QTest::newRow("no time") << qint64(5) << qint64(0) << 0.0;
    }
    void speedResult()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, micros);
        QTEST(SpeedResult::fromTransfer(bytes, micros).rate, "rate");
    }
};

QTEST_GUILESS_MAIN(TestSpeedTest)
#include "tst_speed_test.moc"
