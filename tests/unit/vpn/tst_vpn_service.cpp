// The VPN service end to end against a real local controller and a real local API: every
// way a connection attempt ends, the session clocks, adoption and release.
#include "core/async/guarded.h"
#include "core/services/vpn/vpn_connection_exception.h"
#include "core/services/vpn/vpn_service.h"
#include "support/run_task.h"
#include "support/vpn_test_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;
using Answer = TestHttpServer::Answer;

Q_DECLARE_METATYPE(QList<VpnStage>)
Q_DECLARE_METATYPE(Behaviour)

namespace {
// A refused user is told how to join the controller's group.
const QString permissionRefused =
    QStringLiteral("Permission to configure a VPN was refused. Add yourself to the tessaro group "
                   "(sudo usermod -aG tessaro $USER) and sign in to your computer again.");
const QString couldNotStart = QStringLiteral("The VPN could not be started on this device.");
const QString unusable = QStringLiteral("The panel did not return a usable tunnel configuration.");
const QString didNotComeUp = QStringLiteral("The tunnel did not come up. Please try again.");
const QString controllerLost = QStringLiteral("The tunnel service stopped responding.");
const QString neverAcknowledged = QStringLiteral(
    "The system did not start the VPN. On iOS and macOS this means the app's Network Extension is missing or its "
    "signing profile does not carry the Network Extensions capability.");

QList<VpnStage> stagesOf(const QSignalSpy& spy)
{
    QList<VpnStage> stages;
    for (const auto& args : spy)
        stages.append(args.at(0).value<VpnStage>());
    return stages;
}

std::optional<VpnConnectionException> connectFailure(VpnService& service, std::optional<VpnServerEntity> server)
{
    try {
        runTask(service.connect(std::move(server)));
    } catch (const VpnConnectionException& error) {
        return error;
    }
    return std::nullopt;
}

// A connect started without waiting for it; the test looks at its outcome later.
struct PendingConnect {
    bool done = false;
    std::optional<VpnConnectionException> failure;
};
QCoro::Task<> startConnect(VpnService& service, PendingConnect* pending)
{
    try {
        co_await service.connect(std::nullopt);
    } catch (const VpnConnectionException& error) {
        pending->failure = error;
    }
    pending->done = true;
}

// How an operation started without waiting ended.
enum class Ended { NotYet, Normally, Failed, OwnerGone };
template <typename T>
QCoro::Task<> recordEnd(QCoro::Task<T> task, Ended* ended)
{
    try {
        co_await std::move(task);
        *ended = Ended::Normally;
    } catch (const OwnerGone&) {
        *ended = Ended::OwnerGone;
    } catch (...) {
        *ended = Ended::Failed;
    }
}

// The operations the controller received, in order ("start", "stop", ...).
QStringList opsOf(const FakeTunnelController& controller)
{
    QStringList ops;
    for (const QJsonObject& request : controller.requests())
        ops.append(request.value("op").toString());
    return ops;
}

// Only the starts and stops among them.
QStringList startsAndStopsOf(const FakeTunnelController& controller)
{
    const QStringList ops = opsOf(controller);
    return ops.filter(QRegularExpression("^(start|stop)$"));
}

VpnServerEntity frankfurt()
{
    VpnServerEntity::Fields fields;
    fields.id = QStringLiteral("de-fra-1");
    fields.countryCode = QStringLiteral("DE");
    return VpnServerEntity(fields);
}

// Statuses as (duration, rxBytes, txBytes, rxRate, txRate); -1 for none.
using Figures = std::tuple<QString, qint64, qint64, qint64, qint64>;
Figures figuresOf(const VpnStatus& s)
{
    return {s.duration(), s.rxBytes().value_or(-1), s.txBytes().value_or(-1), s.rxRate().value_or(-1),
            s.txRate().value_or(-1)};
}
QList<Figures> statusesOf(const QSignalSpy& spy)
{
    QList<Figures> out;
    for (const auto& args : spy)
        out.append(figuresOf(args.at(0).value<VpnStatus>()));
    return out;
}
} // namespace

class TestVpnService : public QObject {
    Q_OBJECT
private slots:
    // Every way an attempt fails: message, code, stages, and what reached the API and
    // the controller.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<VpnStage>>("stages");
        QTest::addColumn<int>("provisions");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("releases");
        using S = VpnStage;
        const QList<VpnStage> provisioningFailed{S::WaitingConnection, S::Preparing, S::Error};
        QTest::newRow("permission refused") << "deny" << permissionRefused << ""
                                            << QList<VpnStage>{S::WaitingConnection, S::Denied} << 0 << false << 0 << 0;
        QTest::newRow("engine cannot initialise")
            << "initFails" << couldNotStart << "" << QList<VpnStage>{S::WaitingConnection, S::Error} << 0 << false << 0
            << 0;
        QTest::newRow("no controller") << "noController" << couldNotStart << ""
                                       << QList<VpnStage>{S::WaitingConnection, S::Error} << 0 << false << 0 << 0;
        QTest::newRow("NO_SERVER_AVAILABLE") << "noServer"
                                             << "No server is available right now. Try another location."
                                             << "NO_SERVER_AVAILABLE" << provisioningFailed << 1 << false << 0 << 0;
        QTest::newRow("PROVISIONING_FAILED") << "provisioningFailed"
                                             << "The tunnel couldn't be set up. Please try again."
                                             << "PROVISIONING_FAILED" << provisioningFailed << 1 << false << 0 << 0;
        QTest::newRow("other API code") << "quota"
                                        << "Your plan allows one tunnel."
                                        << "TUNNEL_LIMIT" << provisioningFailed << 1 << false << 0 << 0;
        QTest::newRow("API error without code") << "noCode"
                                                << "Broken"
                                                << "" << provisioningFailed << 1 << false << 0 << 0;
        // A successful answer that cannot be used still holds a tunnel at the API: released.
        QTest::newRow("empty config") << "emptyConfig" << unusable << "PROVISIONING_FAILED" << provisioningFailed << 1
                                      << false << 0 << 1;
        QTest::newRow("peer not an object")
            << "peerText" << unusable << "PROVISIONING_FAILED" << provisioningFailed << 1 << false << 0 << 1;
        QTest::newRow("unreadable server record")
            << "badServer" << unusable << "PROVISIONING_FAILED" << provisioningFailed << 1 << false << 0 << 1;
        QTest::newRow("controller refuses start")
            << "startRefused" << couldNotStart << "" << provisioningFailed << 1 << true << 1 << 1;
        QTest::newRow("controller silent on start")
            << "startSilent" << couldNotStart << "" << provisioningFailed << 1 << true << 1 << 1;
        QTest::newRow("no acknowledgement")
            << "noAck" << neverAcknowledged << "" << provisioningFailed << 1 << true << 1 << 1;
        // A bring-up that fails after the first stage is a failure like any other.
        QTest::newRow("no handshake after connecting")
            << "noConnection" << didNotComeUp << ""
            << QList<VpnStage>{S::WaitingConnection, S::Preparing, S::Connecting, S::Disconnected, S::Error} << 1
            << true << 1 << 1;
        QTest::newRow("start reported as disconnected")
            << "startDown" << didNotComeUp << ""
            << QList<VpnStage>{S::WaitingConnection, S::Preparing, S::Disconnected, S::Error} << 1 << true << 1 << 1;
        QTest::newRow("never connected within the limit")
            << "stuckConnecting" << didNotComeUp << ""
            << QList<VpnStage>{S::WaitingConnection, S::Preparing, S::Connecting, S::Error} << 1 << true << 1 << 1;
        QTest::newRow("controller gone during bring-up")
            << "lost" << controllerLost << ""
            << QList<VpnStage>{S::WaitingConnection, S::Preparing, S::Connecting, S::Error} << 1 << true << 0 << 1;
    }
    void connectFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QList<VpnStage>, stages);
        QFETCH(int, provisions);
        QFETCH(bool, started);
        QFETCH(int, stops);
        QFETCH(int, releases);

        VpnTestRig rig;
        const auto apiError = [&](int status, QJsonObject body) {
            rig.api.on("POST", "/api/v1/vpn/tunnel", Answer::json(status, body));
        };
        if (setup == "deny")
            rig.controller.setDenyAll(true);
        else if (setup == "initFails")
            rig.controller.script("initialize", Behaviour::refuse("cannot create interface"));
        else if (setup == "noController")
            rig.controller.shutDown();
        else if (setup == "noServer")
            apiError(503, {{"message", "none"}, {"code", "NO_SERVER_AVAILABLE"}});
        else if (setup == "provisioningFailed")
            apiError(502, {{"message", "peer add failed"}, {"code", "PROVISIONING_FAILED"}});
        else if (setup == "quota")
            apiError(409, {{"message", "Your plan allows one tunnel."}, {"code", "TUNNEL_LIMIT"}});
        else if (setup == "noCode")
            apiError(500, {{"message", "Broken"}});
        else if (setup == "emptyConfig")
            rig.provisionAnswers(VpnTestRig::session("de-fra-1", ""));
        else if (setup == "peerText") {
            QJsonObject payload = VpnTestRig::session();
            payload["peer"] = "198.51.100.7:51820";
            rig.provisionAnswers(payload);
        } else if (setup == "badServer") {
            QJsonObject payload = VpnTestRig::session();
            payload["server"] = QJsonObject{{"id", "x"}, {"protocols", "wireguard"}};
            rig.provisionAnswers(payload);
        } else if (setup == "startRefused")
            rig.controller.script("start", Behaviour::refuse("bad config"));
        else if (setup == "startSilent")
            rig.controller.script("start", Behaviour::silent());
        else if (setup == "noConnection")
            rig.controller.onStart({{"connecting", 0}, {"noConnection", 20}});
        else if (setup == "startDown")
            rig.controller.onStart({{"disconnected", 0}});
        else if (setup == "stuckConnecting" || setup == "lost") {
            rig.controller.onStart({{"connecting", 0}});
            rig.timings.bringUp = 200ms;
        }
        // "noAck": the controller accepts the start and then says nothing.

        auto service = rig.makeService();
        QSignalSpy published(service.get(), &VpnService::stageChanged);
        if (setup == "lost") {
            QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
            QObject::connect(service.get(), &VpnService::stageChanged, &rig.controller, [&](VpnStage stage) {
                if (stage == VpnStage::Connecting)
                    rig.controller.shutDown();
            });
        }
        const auto failure = connectFailure(*service, frankfurt());
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->code(), code);
        QCOMPARE(stagesOf(published), stages);
        QCOMPARE(service->currentStage(), stages.last());
        QCOMPARE(rig.provisionCount(), provisions);
        QCOMPARE(rig.controller.count("start"), started ? 1 : 0);
        // A tunnel that was started is stopped, and one the API answered is released.
        QCOMPARE(rig.controller.count("stop"), stops);
        // A release is sent before connect ends; once the API has answered everything sent,
        // the count is final.
        QTRY_COMPARE_WITH_TIMEOUT(rig.apiRequestsInFlight(), 0, 5000);
        QCOMPARE(rig.releaseCount(), releases);
        QVERIFY(!service->activeSession());
        // The configuration never reaches a failure text.
        QVERIFY(!failure->message().contains("PrivateKey"));
    }

    void networkFailureKeepsItsMessage()
    {
        VpnTestRig rig;
        rig.api.on("POST", "/api/v1/vpn/tunnel", Answer::noAnswer());
        auto service = rig.makeService();
        const auto failure = connectFailure(*service, std::nullopt);
        QVERIFY(failure);
        QVERIFY(!failure->message().isEmpty());
        QCOMPARE(failure->code(), QString());
        QCOMPARE(service->currentStage(), VpnStage::Error);
    }

    // The attempt lasts until the tunnel is connected: the first stage only shows that the
    // controller took the request.
    void completesWhenConnected_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("connecting, later") << "connecting" << 120;
        QTest::newRow("connected at once") << "connected" << 0;
        QTest::newRow("preparing is no acknowledgement") << "preparing" << 10;
    }
    void completesWhenConnected()
    {
        QFETCH(QString, first);
        QFETCH(int, afterMs);
        VpnTestRig rig;
        rig.timings.acknowledgement = 3s;
        QList<FakeTunnelController::TimedStage> script{{first, afterMs}};
        if (first == "preparing")
            script.append({"connecting", 30});
        script.append({"connected", 400});
        rig.controller.onStart(script);
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        const TunnelSession session = runTask(service->connect(frankfurt()));
        QCOMPARE(service->currentStage(), VpnStage::Connected);
        QVERIFY(service->sessionClocksRunning());
        QCOMPARE(session.endpoint, QStringLiteral("198.51.100.7:51820"));
        QVERIFY(service->activeSession());
        QCOMPARE(service->activeSession()->server.id(), QStringLiteral("de-fra-1"));
        const QJsonObject start = rig.controller.last("start");
        QCOMPARE(start.value("serverAddress").toString(), session.endpoint);
        QCOMPARE(start.value("wgQuickConfig").toString(), session.config);
        QCOMPARE(rig.api.last().json().toObject().value("serverId").toString(), QStringLiteral("de-fra-1"));
        QCOMPARE(rig.releaseCount(), 0);
    }

    // A stage sent before the controller answers the start request still counts.
    void acknowledgementBeforeStartAnswer()
    {
        VpnTestRig rig;
        rig.controller.script("start", Behaviour::answer(100));
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        QObject::connect(&rig.controller, &FakeTunnelController::requestReceived, &rig.controller,
                         [&](const QJsonObject& r) {
                             if (r.value("op") == QLatin1String("start"))
                                 rig.controller.sendStage("connected");
                         });
        runTask(service->connect(std::nullopt));
        QCOMPARE(service->currentStage(), VpnStage::Connected);
        QVERIFY(!rig.api.last().json().toObject().contains("serverId"));
    }

    void engineIsPreparedOnce()
    {
        VpnTestRig rig;
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(service->connect(std::nullopt));
        rig.controller.sendStage("disconnected");
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        runTask(service->connect(std::nullopt));
        QCOMPARE(rig.controller.count("initialize"), 1);
        QVERIFY(service->engineReady());
    }

    // Rates and totals from the counters: baseline, rates from the second sample on,
    // and a counter reset that never gives negative figures.
    void sessionFigures()
    {
        VpnTestRig rig;
        rig.timings.tick = 40ms;
        QList<std::pair<qint64, qint64>> samples{{5000, 1000}, {7000, 1500}, {300, 100}, {1300, 600}};
        // Each counter read happens one second after the previous one.
        QObject::connect(
            &rig.controller, &FakeTunnelController::requestReceived, &rig.controller, [&](const QJsonObject& r) {
                if (r.value("op") != QLatin1String("stats"))
                    return;
                rig.clock.advance(1000);
                rig.controller.setCounters(samples.isEmpty() ? std::nullopt : std::optional(samples.takeFirst()));
            });
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Device stats: no network counters"));
        auto service = rig.makeService();
        QSignalSpy statuses(service.get(), &VpnService::statusChanged);
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        rig.controller.sendStage("connected");
        QTRY_VERIFY_WITH_TIMEOUT(statuses.count() >= 6, 5000);
        rig.controller.sendStage("disconnected");
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        const QList<Figures> seen = statusesOf(statuses);
        const QList<Figures> expected{
            {"00:00:00", -1, -1, -1, -1}, // at connected: nothing measured yet
            {"00:00:01", 0, 0, -1, -1},   // first sample: the baseline
            {"00:00:02", 2000, 500, 2000, 500},
            {"00:00:03", 300, 100, 300, 100}, // counters reset: the new counts themselves
            {"00:00:04", 1300, 600, 1000, 500},
            {"00:00:05", 1300, 600, 1000, 500}, // no counters: time still advances
        };
        QCOMPARE(seen.mid(0, expected.size()), expected);
        // The clocks stopped with the idle status.
        QCOMPARE(seen.last(), (Figures{"00:00:00", -1, -1, -1, -1}));
        QVERIFY(!statuses.last().at(0).value<VpnStatus>().startedAt());
    }

    void heartbeatsWhileConnected_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answered") << 200;
        QTest::newRow("failing") << 500;
    }
    void heartbeatsWhileConnected()
    {
        QFETCH(int, status);
        VpnTestRig rig;
        rig.timings.heartbeat = 30ms;
        if (status != 200) {
            rig.api.on("POST", "/api/v1/vpn/tunnel/heartbeat", Answer::json(status, QJsonObject{{"message", "x"}}));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VPN: heartbeat failed"));
        }
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        rig.controller.sendStage("connected");
        // One at once, then one per period.
        QTRY_VERIFY_WITH_TIMEOUT(rig.heartbeatCount() >= 3, 5000);
        QVERIFY(service->sessionClocksRunning());
        rig.controller.sendStage("disconnected");
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        // Only the running clocks send heartbeats.
        QVERIFY(!service->sessionClocksRunning());
    }

    // The service deleted while the controller's answer to a start, a stop or a counters
    // read is on its way: the answer still arrives, and the operation ends without
    // touching the service.
    void serviceDeletedWhileAnAnswerIsInFlight_data()
    {
        QTest::addColumn<QString>("op");
        QTest::newRow("start") << "start";
        QTest::newRow("stop") << "stop";
        QTest::newRow("stats") << "stats";
    }
    void serviceDeletedWhileAnAnswerIsInFlight()
    {
        QFETCH(QString, op);
        VpnTestRig rig;
        rig.controller.setCounters(std::pair<qint64, qint64>{10, 10});
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        // The first counters read goes out as the tunnel comes up.
        if (op == QLatin1String("stats"))
            rig.controller.script(op, Behaviour::hold());
        if (op != QLatin1String("start")) {
            runTask(service->connect(frankfurt()));
            QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Connected, 5000);
        }
        rig.controller.script(op, Behaviour::hold());
        Ended ended = Ended::NotYet;
        if (op == QLatin1String("start"))
            recordEnd(service->connect(frankfurt()), &ended);
        else if (op == QLatin1String("stop"))
            recordEnd(service->disconnect(), &ended);
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.count(op), 1, 5000);
        const int readsBefore = rig.statsReads();
        service.reset();
        rig.controller.releaseHeld();
        if (op == QLatin1String("stats"))
            QTRY_COMPARE_WITH_TIMEOUT(rig.statsReads(), readsBefore + 1, 5000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(ended, Ended::OwnerGone, 5000);
    }

    // A tick that ends after the clocks stopped publishes nothing.
    void lateTickPublishesNothing()
    {
        VpnTestRig rig;
        rig.controller.setCounters(std::pair<qint64, qint64>{10, 10});
        rig.controller.script("stats", Behaviour::hold());
        auto service = rig.makeService();
        QSignalSpy statuses(service.get(), &VpnService::statusChanged);
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        rig.controller.sendStage("connected");
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.count("stats"), 1, 5000);
        rig.controller.sendStage("disconnected");
        QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), 2, 5000);
        // The counters asked for while connected arrive now, and the tick reading them ends.
        rig.controller.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(rig.statsReads(), 1, 5000);
        QCOMPARE(statuses.count(), 2);
        QCOMPARE(statuses.last().at(0).value<VpnStatus>().duration(), QStringLiteral("00:00:00"));
        QVERIFY(!statuses.last().at(0).value<VpnStatus>().startedAt());
    }

    // Stages the service sets itself never start or stop the clocks; a repeated stage
    // from the controller is not published again.
    void onlyControllerStagesMoveTheClocks()
    {
        VpnTestRig rig;
        auto service = rig.makeService();
        QSignalSpy statuses(service.get(), &VpnService::statusChanged);
        QSignalSpy published(service.get(), &VpnService::stageChanged);
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        rig.controller.sendStage("connecting");
        rig.controller.sendStage("connecting");
        rig.controller.sendStage("authenticating");
        QTRY_COMPARE_WITH_TIMEOUT(published.count(), 2, 5000);
        // The repeated stage was read before the last one, so it has been dropped already.
        QCOMPARE(stagesOf(published), (QList<VpnStage>{VpnStage::Connecting, VpnStage::Authenticating}));
        QCOMPARE(statuses.count(), 0);
        QVERIFY(!service->sessionClocksRunning());
    }

    // A disconnect during an attempt cancels it at its next step: the tunnel never comes up
    // after it, and one the API provisioned for it is released.
    void disconnectCancelsTheAttempt_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("provisioning") << "provisioning";
        QTest::newRow("start request") << "start";
        QTest::newRow("bring-up") << "bringUp";
    }
    void disconnectCancelsTheAttempt()
    {
        QFETCH(QString, during);
        VpnTestRig rig;
        rig.timings.acknowledgement = 3s;
        rig.timings.bringUp = 3s;
        rig.controller.onStop({{"disconnecting", 0}, {"disconnected", 5}});
        if (during == "provisioning")
            rig.api.on("POST", "/api/v1/vpn/tunnel",
                       Answer::json(201, QJsonObject{{"data", VpnTestRig::session()}}).withDelay(150));
        else if (during == "start")
            rig.controller.script("start", Behaviour::hold());
        else
            rig.controller.onStart({{"connecting", 0}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        PendingConnect pending;
        auto attempt = startConnect(*service, &pending);
        if (during == "provisioning")
            QTRY_COMPARE_WITH_TIMEOUT(rig.provisionCount(), 1, 5000);
        else if (during == "start")
            QTRY_COMPARE_WITH_TIMEOUT(rig.controller.count("start"), 1, 5000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Connecting, 5000);

        runTask(service->disconnect());
        // A start held until now reaches the client after the stop.
        rig.controller.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(pending.done, 5000);
        QVERIFY(pending.failure);
        QVERIFY(pending.failure->cancelled());
        QTRY_COMPARE_WITH_TIMEOUT(rig.apiRequestsInFlight(), 0, 5000);

        const QStringList ops = opsOf(rig.controller);
        // Nothing is started once the user asked for no tunnel; what was started is stopped
        // after its start.
        QVERIFY2(!ops.contains("start") || ops.lastIndexOf("stop") > ops.lastIndexOf("start"),
                 qPrintable(ops.join(',')));
        if (during == "provisioning")
            QVERIFY(!ops.contains("start"));
        // The last word to the API is a release, sent after the provisioning was answered.
        QCOMPARE(rig.api.last().method, QByteArray("DELETE"));
        QCOMPARE(rig.releaseCount(), during == "provisioning" ? 2 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        QVERIFY(!service->activeSession());
        QVERIFY(!service->busy());
    }

    // One attempt at a time: a second connect is refused and changes nothing of the first,
    // which completes on its own acknowledgement.
    void secondConnectIsRefused()
    {
        VpnTestRig rig;
        rig.api.on("POST", "/api/v1/vpn/tunnel",
                   Answer::json(201, QJsonObject{{"data", VpnTestRig::session()}}).withDelay(150));
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        PendingConnect first;
        auto attempt = startConnect(*service, &first);
        QTRY_COMPARE_WITH_TIMEOUT(rig.provisionCount(), 1, 5000);
        QVERIFY(service->busy());
        QSignalSpy published(service.get(), &VpnService::stageChanged);
        const auto refused = connectFailure(*service, frankfurt());
        QVERIFY(refused);
        QVERIFY(!refused->cancelled());
        QVERIFY(published.isEmpty());
        QCOMPARE(service->currentStage(), VpnStage::Preparing);
        QTRY_VERIFY_WITH_TIMEOUT(first.done, 5000);
        QVERIFY(!first.failure);
        QCOMPARE(service->currentStage(), VpnStage::Connected);
        QCOMPARE(rig.provisionCount(), 1);
        QCOMPARE(rig.controller.count("start"), 1);
        QCOMPARE(rig.controller.count("stop"), 0);
    }

    // The controller going away while connected is published at once as a stage the user
    // can act on, with a message; the clocks stop; when it is back its stage is read again.
    void controllerLostWhileConnected()
    {
        VpnTestRig rig;
        rig.timings.heartbeat = 30ms;
        rig.controller.onStart({{"connected", 0}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(service->connect(frankfurt()));
        QVERIFY(service->sessionClocksRunning());
        QSignalSpy interrupted(service.get(), &VpnService::interrupted);
        rig.controller.shutDown();
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        QVERIFY(!service->sessionClocksRunning());
        QCOMPARE(interrupted.count(), 1);
        QCOMPARE(interrupted.first().at(0).toString(), controllerLost);
        // Heartbeats end with the clocks: once the API has answered what was sent, no more come.
        QTRY_COMPARE_WITH_TIMEOUT(rig.apiRequestsInFlight(), 0, 5000);
        const int heartbeats = rig.heartbeatCount();
        QCOMPARE(rig.releaseCount(), 0);

        // Back, still with the tunnel up: adopted again.
        rig.controller.setStageName("connected");
        QVERIFY(rig.controller.listen());
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Connected, 5000);
        QVERIFY(service->sessionClocksRunning());
        QTRY_VERIFY_WITH_TIMEOUT(rig.heartbeatCount() > heartbeats, 5000);
        // Back after cleaning up: the tunnel the API still holds is released.
        rig.controller.shutDown();
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        rig.controller.setStageName("disconnected");
        QVERIFY(rig.controller.listen());
        QTRY_COMPARE_WITH_TIMEOUT(rig.releaseCount(), 1, 5000);
        QVERIFY(!service->activeSession());
        QCOMPARE(service->currentStage(), VpnStage::Disconnected);
    }

    // A disconnect whose stop fails still ends on the controller's word, and an unanswered
    // question reads as down: the clocks never outlive the tunnel.
    void disconnectWhoseStopFails_data()
    {
        QTest::addColumn<Behaviour>("stop");
        QTest::addColumn<Behaviour>("stage");
        QTest::newRow("stop refused, controller says down") << Behaviour::refuse("no tunnel") << Behaviour::answer();
        QTest::newRow("stop and question dropped") << Behaviour::drop() << Behaviour::drop();
    }
    void disconnectWhoseStopFails()
    {
        QFETCH(Behaviour, stop);
        QFETCH(Behaviour, stage);
        VpnTestRig rig;
        rig.controller.onStart({{"connected", 0}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(service->connect(frankfurt()));
        QVERIFY(service->sessionClocksRunning());
        rig.controller.script("stop", stop);
        rig.controller.script("stage", stage);
        rig.controller.setStageName("disconnected");
        runTask(service->disconnect());
        QCOMPARE(service->currentStage(), VpnStage::Disconnected);
        QVERIFY(!service->sessionClocksRunning());
        QCOMPARE(rig.releaseCount(), 1);
    }

    // Quitting stops the tunnel in every stage but disconnected, busy ones included.
    void quitStopsAnyStageButDisconnected_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("stop");
        QTest::newRow("connected") << "connected" << true;
        QTest::newRow("connecting") << "connecting" << true;
        QTest::newRow("reconnecting") << "reconnect" << true;
        QTest::newRow("disconnecting") << "disconnecting" << true;
        QTest::newRow("disconnected") << "disconnected" << false;
        // A tunnel gone while its controller still blocks everything outside it: quitting
        // must not leave the machine offline behind it.
        QTest::newRow("blocked") << "noConnection" << true;
    }
    void quitStopsAnyStageButDisconnected()
    {
        QFETCH(QString, stage);
        QFETCH(bool, stop);
        VpnTestRig rig;
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        const bool blocking = QByteArray(QTest::currentDataTag()) == "blocked";
        rig.controller.sendStage(stage, blocking);
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), stageFromEventName(stage, blocking), 5000);
        QCOMPARE(runTask(service->hasTunnel()), stop);
    }

    // Another location while connected: the new tunnel is provisioned while the old one
    // still carries the traffic and replaces it with one start; nothing stops the old one
    // between the two, so the controller's blocking never lapses. A provisioning that
    // fails does not leave the old tunnel running behind the failure.
    void switchingLocationsStartsOverTheTunnelInPlace_data()
    {
        QTest::addColumn<bool>("provisioningFails");
        QTest::newRow("switched") << false;
        QTest::newRow("provisioning fails") << true;
    }
    void switchingLocationsStartsOverTheTunnelInPlace()
    {
        QFETCH(bool, provisioningFails);
        VpnTestRig rig;
        rig.controller.onStart({{"connecting", 0, true}, {"connected", 20, true}});
        rig.controller.onStop({{"disconnecting", 0, true}, {"disconnected", 10}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(service->connect(frankfurt()));
        QCOMPARE(service->currentStage(), VpnStage::Connected);
        rig.controller.clearRequests();
        if (provisioningFails) {
            rig.api.on("POST", "/api/v1/vpn/tunnel",
                       Answer::json(503, QJsonObject{{"code", "NO_SERVER_AVAILABLE"}, {"message", "none"}}));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VPN: provisioning failed"));
        } else {
            rig.provisionAnswers(VpnTestRig::session(QStringLiteral("nl-ams-1")));
        }
        QSignalSpy published(service.get(), &VpnService::stageChanged);
        const auto failure = connectFailure(*service, std::nullopt);
        QCOMPARE(rig.provisionCount(), 2);
        // The API keeps one tunnel per device: the new one took the old one's place there.
        QCOMPARE(rig.releaseCount(), 0);
        if (provisioningFails) {
            QVERIFY(failure);
            QCOMPARE(startsAndStopsOf(rig.controller), QStringList{"stop"});
            QCOMPARE(service->currentStage(), VpnStage::Error);
            return;
        }
        QVERIFY(!failure);
        QCOMPARE(startsAndStopsOf(rig.controller), QStringList{"start"});
        QCOMPARE(service->currentStage(), VpnStage::Connected);
        QCOMPARE(service->activeSession()->server.id(), QStringLiteral("nl-ams-1"));
        QCOMPARE(stagesOf(published),
                 (QList<VpnStage>{VpnStage::WaitingConnection, VpnStage::Preparing, VpnStage::Connecting,
                                  VpnStage::Connected}));
    }

    // The tunnel went down and the controller blocks everything outside it: the service
    // says so, releases the tunnel at the API, and a connect from there lifts the blocking
    // before it provisions (the API is outside the tunnel), while "turn off blocking" is a
    // disconnect.
    void blockedAfterTheTunnelWentDown_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect") << true;
        QTest::newRow("turn off blocking") << false;
    }
    void blockedAfterTheTunnelWentDown()
    {
        QFETCH(bool, reconnect);
        VpnTestRig rig;
        rig.controller.onStart({{"connecting", 0, true}, {"connected", 20, true}});
        // The stop's stages come at once: the controller sends them before its answer.
        rig.controller.onStop({{"disconnecting", 0, true}, {"disconnected", 0}});
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(service->connect(frankfurt()));
        rig.controller.sendStage(QStringLiteral("disconnected"), true);
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Blocked, 5000);
        QVERIFY(!service->sessionClocksRunning());
        QTRY_COMPARE_WITH_TIMEOUT(rig.releaseCount(), 1, 5000);
        QVERIFY(runTask(service->hasTunnel()));
        rig.controller.clearRequests();
        if (!reconnect) {
            runTask(service->disconnect());
            QCOMPARE(startsAndStopsOf(rig.controller), QStringList{"stop"});
            QCOMPARE(service->currentStage(), VpnStage::Disconnected);
            return;
        }
        std::optional<int> provisionedAtStop;
        QObject::connect(&rig.controller, &FakeTunnelController::requestReceived, service.get(),
                         [&](const QJsonObject& request) {
                             if (request.value("op") == "stop")
                                 provisionedAtStop = rig.provisionCount();
                         });
        runTask(service->connect(frankfurt()));
        QCOMPARE(startsAndStopsOf(rig.controller), (QStringList{"stop", "start"}));
        QCOMPARE(provisionedAtStop, std::optional(1));
        QCOMPARE(rig.provisionCount(), 2);
        QCOMPARE(service->currentStage(), VpnStage::Connected);
    }

    // A machine found cut off by the controller (its events lost meanwhile) becomes the
    // service's stage; unless a stop overtook the question (a quit while it was out): then
    // the answer speaks for the tunnel before the stop, and the service's own stage stands.
    void refreshFindsTheMachineCutOff_data()
    {
        QTest::addColumn<bool>("stopMeanwhile");
        QTest::addColumn<VpnStage>("stage");
        QTest::newRow("found blocked") << false << VpnStage::Blocked;
        QTest::newRow("overtaken by a stop") << true << VpnStage::Disconnected;
    }
    void refreshFindsTheMachineCutOff()
    {
        QFETCH(bool, stopMeanwhile);
        QFETCH(VpnStage, stage);
        VpnTestRig rig;
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        rig.controller.setStageName(QStringLiteral("noConnection"), true);
        rig.controller.script("stage", Behaviour::hold());
        const int asked = rig.controller.count("stage");
        QCoro::Task<VpnStage> refresh = service->refreshStage();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.count("stage"), asked + 1, 5000);
        rig.controller.script("stage", Behaviour::answer());
        if (stopMeanwhile)
            runTask(service->disconnect());
        rig.controller.releaseHeld();
        QCOMPARE(runTask(std::move(refresh)), stage);
        QCOMPARE(service->currentStage(), stage);
    }

    void quitDuringAnAttemptStops()
    {
        VpnTestRig rig;
        rig.api.on("POST", "/api/v1/vpn/tunnel",
                   Answer::json(201, QJsonObject{{"data", VpnTestRig::session()}}).withDelay(100));
        auto service = rig.makeService();
        PendingConnect pending;
        auto attempt = startConnect(*service, &pending);
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Preparing, 5000);
        QVERIFY(runTask(service->hasTunnel()));
        runTask(service->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(pending.done, 5000);
        QCOMPARE(rig.controller.count("start"), 0);
    }

    void adoptionAtStartUp_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("deny");
        QTest::addColumn<VpnStage>("adopted");
        QTest::addColumn<bool>("clocks");
        QTest::newRow("tunnel up") << "connected" << false << VpnStage::Connected << true;
        QTest::newRow("no tunnel") << "disconnected" << false << VpnStage::Disconnected << false;
        QTest::newRow("user not allowed") << "connected" << true << VpnStage::Disconnected << false;
    }
    void adoptionAtStartUp()
    {
        QFETCH(QString, stage);
        QFETCH(bool, deny);
        QFETCH(VpnStage, adopted);
        QFETCH(bool, clocks);
        VpnTestRig rig;
        rig.controller.setStageName(stage);
        rig.controller.setDenyAll(deny);
        auto service = rig.makeService();
        QSignalSpy statuses(service.get(), &VpnService::statusChanged);
        runTask(service->initialize());
        QCOMPARE(service->currentStage(), adopted);
        QCOMPARE(rig.controller.count("initialize"), deny ? 0 : 1);
        QCOMPARE(statuses.isEmpty(), !clocks);
        QVERIFY(!service->activeSession());
        if (!clocks)
            return;
        const VpnStatus first = statuses.first().at(0).value<VpnStatus>();
        QCOMPARE(first.duration(), QStringLiteral("00:00:00"));
        QCOMPARE(first.startedAt(), std::optional(rig.clock.now()));
        // Taking the adopted tunnel down releases it at the API.
        runTask(service->disconnect());
        QCOMPARE(rig.controller.count("stop"), 1);
        QCOMPARE(rig.releaseCount(), 1);
    }

    void initializeNeverFails()
    {
        VpnTestRig rig;
        rig.controller.script("initialize", Behaviour::garbage());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VPN: engine initialization failed"));
        auto service = rig.makeService();
        runTask(service->initialize());
        QVERIFY(!service->engineReady());
        QCOMPARE(service->currentStage(), VpnStage::Disconnected);
    }

    void disconnectReleases_data()
    {
        QTest::addColumn<bool>("releaseFails");
        QTest::newRow("released") << false;
        QTest::newRow("release fails") << true;
    }
    void disconnectReleases()
    {
        QFETCH(bool, releaseFails);
        VpnTestRig rig;
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        rig.controller.onStop({{"disconnecting", 0}, {"disconnected", 10}});
        if (releaseFails) {
            rig.api.on("DELETE", "/api/v1/vpn/tunnel", Answer::json(500, QJsonObject{{"message", "x"}}));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VPN: releasing the panel session failed"));
        }
        auto service = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(service->connect(frankfurt()));
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Connected, 5000);
        QSignalSpy published(service.get(), &VpnService::stageChanged);
        runTask(service->disconnect());
        QCOMPARE(rig.releaseCount(), 1);
        QVERIFY(!service->activeSession());
        QTRY_COMPARE_WITH_TIMEOUT(service->currentStage(), VpnStage::Disconnected, 5000);
        QCOMPARE(stagesOf(published), (QList<VpnStage>{VpnStage::Disconnecting, VpnStage::Disconnected}));
    }
};

QTEST_GUILESS_MAIN(TestVpnService)
#include "tst_vpn_service.moc"
