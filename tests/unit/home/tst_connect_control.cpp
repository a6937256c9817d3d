// The connect control over the real holders, VPN service, local controller and local API:
// its presses through the consent gate before a first connection, and the failure notice.
#include "config/service_locator.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_service.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "features/home/presentation/connect/connect_control.h"
#include "features/home/presentation/connect/consent_gate.h"
#include "features/servers/presentation/actions/location_connect_action.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
VpnServerEntity server(const QString& id, const QString& country)
{
    VpnServerEntity::Fields fields;
    fields.id = id;
    fields.countryCode = country;
    return VpnServerEntity(fields);
}

struct World {
    TempStore store;
    // The data layer the servers holder reaches; the rig then puts its own API client in place.
    bool located = (initServiceLocator(), true);
    VpnTestRig rig;
    std::unique_ptr<VpnService> service;
    std::unique_ptr<HomeBloc> home;
    std::unique_ptr<ServersBloc> servers;
    std::unique_ptr<LocationConnectAction> locations;
    bool consent = false;
    std::unique_ptr<ConsentGate> gate;
    std::unique_ptr<ConnectControl> control;

    World()
    {
        rig.services.replace(std::make_unique<TelemetryService>(1h));
        service = rig.makeService();
        home = std::make_unique<HomeBloc>(*service);
        servers = std::make_unique<ServersBloc>();
        locations =
            std::make_unique<LocationConnectAction>(*servers, *home, rig.clock, LocationConnectAction::Timings{});
        gate = std::make_unique<ConsentGate>([this] { return consent; }, *home, *servers, *locations);
        control = std::make_unique<ConnectControl>(*home, *servers, *gate);
    }
    ~World()
    {
        control.reset();
        gate.reset();
        locations.reset();
        home->close();
        servers->close();
        runTask(home->settled());
        runTask(servers->settled());
    }

    // The server ids of the connection requests recorded so far, oldest first.
    QStringList requested() const
    {
        QStringList ids;
        for (const QJsonObject& e : TelemetryService::instance().queuedEvents())
            if (e.value("name").toString() == QLatin1String("vpn.tunnel_requested"))
                ids << e.value("properties").toObject().value("serverId").toString();
        return ids;
    }
};
} // namespace

class TestConnectControl : public QObject {
    Q_OBJECT
private slots:
    void consentGate_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("answer"); // how the sheet closes, when it shows
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("connects");
        QTest::newRow("consent given earlier") << true << "" << false << true;
        QTest::newRow("first time, agreed") << false << "agree" << true << true;
        QTest::newRow("first time, not now") << false << "decline" << true << false;
    }
    void consentGate()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, answer);
        QFETCH(bool, sheet);
        QFETCH(bool, connects);
        World w;
        w.consent = accepted;
        QSignalSpy asked(w.gate.get(), &ConsentGate::sheetNeeded);
        w.control->tap();
        QCOMPARE(asked.count(), sheet ? 1 : 0);
        QCOMPARE(w.control->awaitingConsent(), sheet);
        // Nothing is sent while the sheet is open.
        if (sheet)
            QCOMPARE(w.home->state().status, Status::Initial);
        if (answer == QLatin1String("agree"))
            w.gate->agree();
        else if (answer == QLatin1String("decline"))
            w.gate->decline();
        QVERIFY(!w.control->awaitingConsent());
        // A connect request starts at once, up to its first wait.
        QCOMPARE(w.home->state().status, connects ? Status::Loading : Status::Initial);
        // A late answer of a sheet that was already answered changes nothing.
        w.gate->agree();
        QCOMPARE(w.home->state().status, connects ? Status::Loading : Status::Initial);
    }

    // The location is the one chosen at the press, even when the selection moves while the
    // sheet is open.
    void connectsToTheLocationOfThePress()
    {
        World w;
        w.servers->add(SelectServer{server("de-fra-1", "DE")});
        runTask(w.servers->settled());
        w.control->tap();
        w.servers->add(SelectServer{server("pt-lis-1", "PT")});
        runTask(w.servers->settled());
        w.gate->agree();
        QTRY_COMPARE_WITH_TIMEOUT(w.requested(), QStringList{QStringLiteral("de-fra-1")}, 5000);
    }

    void failureNotice_data()
    {
        QTest::addColumn<HomeState>("previous");
        QTest::addColumn<HomeState>("next");
        QTest::addColumn<QString>("notice"); // empty: none
        HomeState loading;
        loading.status = Status::Loading;
        loading.vpnStage = VpnStage::Preparing;
        HomeState failed = loading.copyWith(
            {.message = QStringLiteral("No server"), .status = Status::Error, .vpnStage = VpnStage::Error});
        QTest::newRow("a failed attempt") << loading << failed << "No server";
        QTest::newRow("the same failure seen again") << failed << failed.copyWith({.vpnIsConnected = false}) << "";
        QTest::newRow("a failure while up") << loading << failed.copyWith({.vpnStage = VpnStage::Connected}) << "";
        QTest::newRow("no message") << loading << loading.copyWith({.status = Status::Error}) << "";
        QTest::newRow("progress") << loading << loading.copyWith({.vpnStage = VpnStage::Connecting}) << "";
    }
    void failureNotice()
    {
        QFETCH(HomeState, previous);
        QFETCH(HomeState, next);
        QFETCH(QString, notice);
        QCOMPARE(next.failureNotice(previous).value_or(QString()), notice);
    }

    // While the tunnel is being made a press does nothing; once up, a press takes it down.
    void pressFollowsTheStage()
    {
        World w;
        w.consent = true;
        w.rig.controller.onStart({{"connecting", 20}, {"connected", 30}});
        w.home->add(StartVpnTracking{});
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.controller.subscriberCount(), 1, 5000);
        w.control->tap();
        QVERIFY(w.control->busy());
        w.control->tap();
        QTRY_VERIFY_WITH_TIMEOUT(w.control->connected(), 5000);
        QCOMPARE(w.requested().size(), 1);
        w.control->tap();
        QCOMPARE(w.home->state().vpnStage, std::optional(VpnStage::Disconnecting));
        QTRY_COMPARE_WITH_TIMEOUT(w.home->state().vpnStage, std::optional(VpnStage::Disconnected), 5000);
    }
};

QTEST_MAIN(TestConnectControl)
#include "tst_connect_control.moc"
