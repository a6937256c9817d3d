// HomeBloc over a real VPN service, a local controller and a local API: the state the
// screens see, the telemetry recorded, and handlers that run side by side.
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_service.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;

namespace {
VpnServerEntity frankfurt()
{
    VpnServerEntity::Fields fields;
    fields.id = QStringLiteral("de-fra-1");
    fields.countryCode = QStringLiteral("DE");
    return VpnServerEntity(fields);
}

// One test's world: store, telemetry, the VPN rig, the service and the holder.
struct World {
    TempStore store;
    VpnTestRig rig;
    std::unique_ptr<VpnService> service;
    std::unique_ptr<HomeBloc> bloc;

    World()
    {
        rig.services.replace(std::make_unique<TelemetryService>(1h));
        service = rig.makeService();
        bloc = std::make_unique<HomeBloc>(*service);
    }
    ~World()
    {
        bloc->close();
        runTask(bloc->settled());
        bloc.reset();
    }

    void startTracking()
    {
        bloc->add(StartVpnTracking{});
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(bloc->settled());
    }

    // Recorded events as "name {json properties}".
    QStringList events() const
    {
        QStringList out;
        for (const QJsonObject& e : TelemetryService::instance().queuedEvents()) {
            const QJsonObject properties = e.value("properties").toObject();
            out.append(e.value("name").toString()
                       + (properties.isEmpty()
                              ? QString()
                              : u' ' + QString::fromUtf8(QJsonDocument(properties).toJson(QJsonDocument::Compact))));
        }
        return out;
    }
    QStringList waitEvents(int n) const
    {
        // On time-out the caller's comparison shows what did arrive.
        (void)QTest::qWaitFor([&] { return events().size() >= n; }, 5000);
        return events();
    }
};

const char* const fra = R"({"country":"DE","serverId":"de-fra-1"})";

// The "Couldn't connect" notices the connect control would show for the states the holder
// emits from now on.
struct Notices {
    QStringList shown;
    HomeState previous;

    explicit Notices(HomeBloc& bloc) : previous(bloc.state())
    {
        QObject::connect(&bloc, &StateHolder::stateChanged, &bloc, [this, &bloc] {
            if (const auto notice = bloc.state().failureNotice(previous))
                shown.append(*notice);
            previous = bloc.state();
        });
    }
};
} // namespace

class TestHomeBloc : public QObject {
    Q_OBJECT
private slots:
    void copyWith()
    {
        HomeState s;
        s = s.copyWith({.message = "m", .errorCode = "C", .status = Status::Error});
        QCOMPARE(s.message, std::optional<QString>("m"));
        // Absent arguments keep their fields; clearMessage wins over given messages.
        QCOMPARE(s.copyWith({.vpnIsConnected = true}).errorCode, std::optional<QString>("C"));
        const HomeState cleared = s.copyWith({.message = "new", .errorCode = "N", .clearMessage = true});
        QVERIFY(!cleared.message && !cleared.errorCode);
        QCOMPARE(cleared.status, Status::Error);
        // Statuses are news even when their figures are alike.
        const HomeState a = s.copyWith({.vpnStatus = VpnStatus::idle()});
        const HomeState b = s.copyWith({.vpnStatus = VpnStatus::idle()});
        QVERIFY(a != b);
        QVERIFY(a == a.copyWith({}));
    }

    void successfulConnection()
    {
        World w;
        w.rig.controller.onStart({{"connecting", 20}, {"connected", 30}});
        w.startTracking();
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Disconnected));
        // An old error is cleared by the next request.
        QList<HomeState> seen;
        QObject::connect(w.bloc.get(), &StateHolder::stateChanged, w.bloc.get(), [&] { seen.append(w.bloc->state()); });
        w.bloc->add(ConnectVpn{frankfurt()});
        // The handler runs up to its first wait at once: "preparing" first, then the
        // service's own "waiting for permission".
        QCOMPARE(w.bloc->state().status, Status::Loading);
        QCOMPARE(seen.first().vpnStage, std::optional(VpnStage::Preparing));
        QTRY_VERIFY_WITH_TIMEOUT(w.bloc->state().vpnIsConnected, 5000);
        runTask(w.bloc->settled());
        const HomeState& s = w.bloc->state();
        QCOMPARE(s.status, Status::Success);
        QCOMPARE(s.vpnStage, std::optional(VpnStage::Connected));
        QVERIFY(!s.message);
        QVERIFY(s.vpnStatus);
        QList<std::optional<VpnStage>> stages;
        for (const HomeState& state : seen)
            if (stages.isEmpty() || stages.last() != state.vpnStage)
                stages.append(state.vpnStage);
        QCOMPARE(stages,
                 (QList<std::optional<VpnStage>>{VpnStage::Preparing, VpnStage::WaitingConnection, VpnStage::Preparing,
                                                 VpnStage::Connecting, VpnStage::Connected}));
        QCOMPARE(w.waitEvents(2),
                 (QStringList{QStringLiteral("vpn.tunnel_requested ") + fra, QStringLiteral("vpn.connected ") + fra}));
    }

    void failedConnection_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("failedEvent");
        QTest::newRow("with code")
            << 503 << "NO_SERVER_AVAILABLE"
            << "No server is available right now. Try another location."
            << QStringLiteral(R"(vpn.failed {"code":"NO_SERVER_AVAILABLE","country":"DE","serverId":"de-fra-1"})");
        QTest::newRow("without code") << 500 << ""
                                      << "Broken" << QStringLiteral("vpn.failed ") + fra;
    }
    void failedConnection()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, failedEvent);
        World w;
        QJsonObject body{{"message", message}};
        if (!code.isEmpty())
            body.insert("code", code);
        w.rig.api.on("POST", "/api/v1/vpn/tunnel", TestHttpServer::Answer::json(status, body));
        w.startTracking();
        w.bloc->add(ConnectVpn{frankfurt()});
        runTask(w.bloc->settled());
        const HomeState& s = w.bloc->state();
        QCOMPARE(s.status, Status::Error);
        QCOMPARE(s.message, std::optional(message));
        QCOMPARE(s.errorCode, code.isEmpty() ? std::nullopt : std::optional(code));
        QCOMPARE(s.vpnStage, std::optional(VpnStage::Error));
        QVERIFY(!s.vpnIsConnected);
        QCOMPARE(w.waitEvents(2), (QStringList{QStringLiteral("vpn.tunnel_requested ") + fra, failedEvent}));

        // The message stays until the next connected stage clears it.
        w.rig.controller.sendStage("connected");
        QTRY_VERIFY_WITH_TIMEOUT(w.bloc->state().vpnIsConnected, 5000);
        QVERIFY(!w.bloc->state().message);
        QVERIFY(!w.bloc->state().errorCode);
        QCOMPARE(w.bloc->state().status, Status::Success);
    }

    void trackingSubscribesOnce()
    {
        World w;
        w.rig.controller.setStageName("connected");
        w.startTracking();
        w.bloc->add(StartVpnTracking{});
        runTask(w.bloc->settled());
        // Each start re-reads whether the tunnel is up.
        QCOMPARE(w.rig.controller.count("stage"), 2);
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Connected));
        QSignalSpy changes(w.bloc.get(), &StateHolder::stateChanged);
        w.rig.controller.sendStage("reconnect");
        QTRY_COMPARE_WITH_TIMEOUT(w.bloc->state().vpnStage, std::optional(VpnStage::Reconnecting), 5000);
        runTask(w.bloc->settled());
        QCOMPARE(changes.count(), 1);
    }

    // "vpn.connected" is recorded on the way into connected, not while staying there.
    void connectedTelemetry_data()
    {
        QTest::addColumn<QString>("atStart");
        QTest::addColumn<QStringList>("stages");
        QTest::addColumn<int>("recorded");
        QTest::newRow("found up at start") << "connected" << QStringList{"connected"} << 0;
        QTest::newRow("after reconnecting") << "connected" << QStringList{"reconnect", "connected"} << 1;
        QTest::newRow("twice") << "disconnected" << QStringList{"connected", "reconnect", "connected"} << 2;
    }
    void connectedTelemetry()
    {
        QFETCH(QString, atStart);
        QFETCH(QStringList, stages);
        QFETCH(int, recorded);
        World w;
        w.rig.controller.setStageName(atStart);
        w.startTracking();
        // Each stage differs from the service's last one, so each is published once, and the
        // holder takes it in the same turn. The holder's state alone cannot show that a
        // "connected" was consumed when the tunnel was found up already.
        QSignalSpy published(w.service.get(), &VpnService::stageChanged);
        for (const QString& stage : stages) {
            const qsizetype before = published.count();
            w.rig.controller.sendStage(stage);
            QTRY_COMPARE_WITH_TIMEOUT(published.count(), before + 1, 5000);
            QCOMPARE(w.bloc->state().vpnStage, std::optional(stageFromEventName(stage)));
            runTask(w.bloc->settled());
        }
        // No session of ours: the properties are empty.
        QCOMPARE(w.events(), QStringList(recorded, QStringLiteral("vpn.connected")));
    }

    void disconnect_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("not connected") << false;
    }
    void disconnect()
    {
        QFETCH(bool, connected);
        World w;
        w.rig.controller.setStageName(connected ? "connected" : "disconnected");
        w.rig.controller.onStop({{"disconnecting", 0}, {"disconnected", 10}});
        runTask(w.service->initialize());
        w.startTracking();
        QSignalSpy published(w.service.get(), &VpnService::stageChanged);
        w.bloc->add(DisconnectVpn{});
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Disconnecting));
        runTask(w.bloc->settled());
        const HomeState s = w.bloc->state();
        QCOMPARE(s.vpnStage, std::optional(VpnStage::Disconnected));
        QVERIFY(!s.vpnIsConnected);
        QVERIFY(s.vpnStatus);
        QCOMPARE(s.vpnStatus->duration(), QStringLiteral("00:00:00"));
        QVERIFY(!s.vpnStatus->rxBytes());
        QCOMPARE(w.rig.controller.count("stop"), 1);
        QCOMPARE(w.rig.releaseCount(), 1);
        // The controller's own "disconnecting" and "disconnected" have reached the holder too.
        QTRY_COMPARE_WITH_TIMEOUT(published.count(), 2, 5000);
        QCOMPARE(w.events(), connected ? QStringList{"vpn.disconnected"} : QStringList{});

        // A late status changes the status only.
        const HomeState before = w.bloc->state();
        w.bloc->add(TrackVpnStatus{VpnStatus::since(w.rig.clock.now(), 1, 1, 1, 1, w.rig.clock.now())});
        HomeState expected = before;
        expected.vpnStatus = w.bloc->state().vpnStatus;
        QCOMPARE(w.bloc->state(), expected);
        QCOMPARE(w.bloc->state().vpnStatus->rxBytes(), std::optional<qint64>(1));
    }

    // Every failed attempt, whatever failed, ends with status error, a message, a control
    // that works again, "vpn.failed", and exactly one notice, also when two failures in a
    // row say the same.
    void everyFailedAttemptIsAnnouncedOnce_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("API error") << "apiError"
                                   << "Broken";
        QTest::newRow("no controller") << "noController"
                                       << "The VPN could not be started on this device.";
        QTest::newRow("unreadable answer") << "unreadable"
                                           << "The panel did not return a usable tunnel configuration.";
        QTest::newRow("start refused") << "startRefused"
                                       << "The VPN could not be started on this device.";
        QTest::newRow("no handshake after connecting") << "noConnection"
                                                       << "The tunnel did not come up. Please try again.";
    }
    void everyFailedAttemptIsAnnouncedOnce()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        World w;
        if (setup == "apiError")
            w.rig.api.on("POST", "/api/v1/vpn/tunnel",
                         TestHttpServer::Answer::json(500, QJsonObject{{"message", "Broken"}}));
        else if (setup == "unreadable") {
            QJsonObject payload = VpnTestRig::session();
            payload["server"] = QJsonObject{{"id", "x"}, {"protocols", "wireguard"}};
            w.rig.provisionAnswers(payload);
        } else if (setup == "startRefused")
            w.rig.controller.script("start", Behaviour::refuse("bad config"));
        else if (setup == "noConnection")
            w.rig.controller.onStart({{"connecting", 0}, {"noConnection", 20}});
        if (setup == "noController") {
            w.rig.controller.shutDown();
            w.bloc->add(StartVpnTracking{});
            runTask(w.bloc->settled());
        } else {
            w.startTracking();
        }
        Notices notices(*w.bloc);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            w.bloc->add(ConnectVpn{frankfurt()});
            runTask(w.bloc->settled());
            const HomeState& s = w.bloc->state();
            QCOMPARE(s.status, Status::Error);
            QCOMPARE(s.message, std::optional(message));
            QVERIFY(s.vpnStage && !isBusy(*s.vpnStage));
            QCOMPARE(notices.shown, QStringList(attempt, message));
        }
        const QStringList failed = w.waitEvents(4).filter(QRegularExpression(QStringLiteral("^vpn\\.failed ")));
        QCOMPARE(failed.size(), 2);
    }

    // Re-entering home during an attempt keeps the busy stage; a second connect is
    // ignored and the first completes on its own.
    void reenteringHomeDuringAnAttempt()
    {
        World w;
        w.rig.api.on("POST", "/api/v1/vpn/tunnel",
                     TestHttpServer::Answer::json(201, QJsonObject{{"data", VpnTestRig::session()}}).withDelay(200));
        w.rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        w.startTracking();
        w.bloc->add(ConnectVpn{frankfurt()});
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.provisionCount(), 1, 5000);
        w.bloc->add(StartVpnTracking{});
        QTRY_COMPARE_WITH_TIMEOUT(w.bloc->pendingHandlers(), 1, 5000);
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Preparing));
        QCOMPARE(w.bloc->state().status, Status::Loading);
        w.bloc->add(ConnectVpn{frankfurt()});
        QCOMPARE(w.bloc->pendingHandlers(), 1);
        runTask(w.bloc->settled());
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Connected));
        QCOMPARE(w.bloc->state().status, Status::Success);
        QCOMPARE(w.rig.provisionCount(), 1);
        QCOMPARE(w.rig.controller.count("start"), 1);
        QCOMPARE(w.rig.controller.count("stop"), 0);
        QCOMPARE(w.waitEvents(2),
                 (QStringList{QStringLiteral("vpn.tunnel_requested ") + fra, QStringLiteral("vpn.connected ") + fra}));
    }

    // A lost controller reaches the screen as a stage the user can act on, with one notice;
    // a connect works again once the controller is back.
    void controllerLossReachesTheUser()
    {
        World w;
        w.rig.controller.onStart({{"connected", 0}});
        w.startTracking();
        w.bloc->add(ConnectVpn{frankfurt()});
        runTask(w.bloc->settled());
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Connected));
        Notices notices(*w.bloc);
        w.rig.controller.shutDown();
        QTRY_COMPARE_WITH_TIMEOUT(w.bloc->state().vpnStage, std::optional(VpnStage::Disconnected), 5000);
        runTask(w.bloc->settled());
        const HomeState& s = w.bloc->state();
        QVERIFY(!s.vpnIsConnected);
        QCOMPARE(s.status, Status::Error);
        QCOMPARE(notices.shown, QStringList{QStringLiteral("The tunnel service stopped responding.")});
        QVERIFY(!w.service->sessionClocksRunning());

        w.rig.controller.setStageName("disconnected");
        QVERIFY(w.rig.controller.listen());
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.releaseCount(), 1, 5000);
        w.bloc->add(ConnectVpn{frankfurt()});
        runTask(w.bloc->settled());
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Connected));
        QVERIFY(!w.bloc->state().message);
        QCOMPARE(notices.shown.size(), 1);
    }

    // A disconnect during a connect attempt is handled at once, beside it.
    void disconnectDuringConnect()
    {
        World w;
        w.rig.timings.acknowledgement = 2s;
        w.bloc.reset(); // it refers to the service being replaced
        w.service = w.rig.makeService();
        w.bloc = std::make_unique<HomeBloc>(*w.service);
        w.startTracking();
        w.bloc->add(ConnectVpn{std::nullopt});
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.controller.count("start"), 1, 5000);
        w.bloc->add(DisconnectVpn{});
        QCOMPARE(w.bloc->pendingHandlers(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.controller.count("stop"), 1, 5000);
        w.rig.controller.sendStage("disconnected");
        QTRY_COMPARE_WITH_TIMEOUT(w.bloc->pendingHandlers(), 0, 5000);
        // The disconnect cancelled the attempt: no success, no failure to report, and the
        // tunnel is not started after the stop.
        QCOMPARE(w.bloc->state().status, Status::Initial);
        QVERIFY(!w.bloc->state().message);
        QCOMPARE(w.bloc->state().vpnStage, std::optional(VpnStage::Disconnected));
        QCOMPARE(w.events(), QStringList{QStringLiteral("vpn.tunnel_requested")});
        QCOMPARE(w.rig.controller.count("start"), 1);
    }
};

QTEST_GUILESS_MAIN(TestHomeBloc)
#include "tst_home_bloc.moc"
