// The consent gate over the real holders, VPN service, controller double and local API:
// what a request keeps while the sheet is open, and what the sheet's answer connects, for
// the connect button and for location taps.
#include "config/service_locator.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_service.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "features/home/presentation/connect/consent_gate.h"
#include "features/servers/presentation/actions/location_connect_action.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Origin = ConsentGate::Origin;

namespace {
VpnServerEntity server(const QString& id)
{
    VpnServerEntity::Fields fields;
    fields.id = id;
    fields.name = id;
    fields.countryCode = QStringLiteral("DE");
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

    World()
    {
        rig.services.replace(std::make_unique<TelemetryService>(1h));
        // Connections come up at once, so that no world ends with one still being made.
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        service = rig.makeService();
        home = std::make_unique<HomeBloc>(*service);
        servers = std::make_unique<ServersBloc>();
        runTask(servers->settled());
        home->add(StartVpnTracking{});
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(home->settled());
        // No delay after a tap: a location's connect goes out once its disconnect is done.
        locations = std::make_unique<LocationConnectAction>(*servers, *home, rig.clock,
                                                            LocationConnectAction::Timings{0ms, 10ms});
        gate = std::make_unique<ConsentGate>([this] { return consent; }, *home, *servers, *locations);
    }
    ~World()
    {
        home->close();
        runTask(home->settled());
        servers->close();
        runTask(servers->settled());
    }

    void ask(Origin origin, const QString& id) { gate->request({server(id), origin}); }

    void select(const QString& id)
    {
        servers->add(SelectServer{server(id)});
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

    // Waits for the holders' handlers; only while no connection is under way, which would
    // wait for the controller.
    void settle()
    {
        runTask(servers->settled());
        runTask(home->settled());
    }
};

void addOrigins()
{
    QTest::addColumn<Origin>("origin");
    QTest::newRow("connect button") << Origin::ConnectButton;
    QTest::newRow("location tap") << Origin::LocationTap;
}
} // namespace

class TestConsentGate : public QObject {
    Q_OBJECT
private slots:
    // With consent given earlier a request connects at once and no sheet is wanted.
    void passesOnceAgreed_data() { addOrigins(); }
    void passesOnceAgreed()
    {
        QFETCH(Origin, origin);
        World w;
        w.consent = true;
        QSignalSpy sheet(w.gate.get(), &ConsentGate::sheetNeeded);
        QVERIFY(w.gate->request({server("de-fra-1"), origin}));
        QCOMPARE(sheet.count(), 0);
        QVERIFY(!w.gate->awaitingAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(w.requested(), QStringList{QStringLiteral("de-fra-1")}, 5000);
    }

    // Without consent a request only asks for the sheet: no holder moves, the tunnel is
    // not touched and nothing is recorded.
    void withoutConsentARequestOnlyAsks_data() { addOrigins(); }
    void withoutConsentARequestOnlyAsks()
    {
        QFETCH(Origin, origin);
        World w;
        QSignalSpy sheet(w.gate.get(), &ConsentGate::sheetNeeded);
        QSignalSpy serverChanges(w.servers.get(), &StateHolder::stateChanged);
        QSignalSpy homeChanges(w.home.get(), &StateHolder::stateChanged);
        QVERIFY(!w.gate->request({server("b"), origin}));
        QCOMPARE(sheet.count(), 1);
        w.settle();
        QCOMPARE(serverChanges.count(), 0);
        QCOMPARE(homeChanges.count(), 0);
        QVERIFY(!w.locations->pendingServer());
        QCOMPARE(w.rig.controller.count("stop"), 0);
        QVERIFY(TelemetryService::instance().queuedEvents().isEmpty());
    }

    // The request waits for the sheet with nothing sent; agreement connects the server of
    // the request, not the one selected since.
    void agreementConnectsThePendingServer_data() { addOrigins(); }
    void agreementConnectsThePendingServer()
    {
        QFETCH(Origin, origin);
        World w;
        QSignalSpy sheet(w.gate.get(), &ConsentGate::sheetNeeded);
        QSignalSpy through(w.gate.get(), &ConsentGate::connectedAfterAgreement);
        QVERIFY(!w.gate->request({server("de-fra-1"), origin}));
        QCOMPARE(sheet.count(), 1);
        QCOMPARE(sheet.first().first().value<Origin>(), origin);
        w.select(QStringLiteral("pt-lis-1"));
        w.settle();
        QVERIFY(w.gate->awaitingAnswer());
        QCOMPARE(w.gate->pending()->server->id(), QStringLiteral("de-fra-1"));
        QVERIFY(w.requested().isEmpty());

        w.consent = true; // the sheet stores the agreement before it answers
        w.gate->agree();
        QVERIFY(!w.gate->awaitingAnswer());
        QCOMPARE(through.count(), 1);
        QCOMPARE(through.first().first().value<Origin>(), origin);
        QTRY_COMPARE_WITH_TIMEOUT(w.requested(), QStringList{QStringLiteral("de-fra-1")}, 5000);
    }

    // "Not now" drops the request: nothing is sent, and a late agreement finds nothing to
    // connect.
    void declineDropsTheRequest_data() { addOrigins(); }
    void declineDropsTheRequest()
    {
        QFETCH(Origin, origin);
        World w;
        QSignalSpy changed(w.gate.get(), &ConsentGate::changed);
        QSignalSpy through(w.gate.get(), &ConsentGate::connectedAfterAgreement);
        w.ask(origin, QStringLiteral("de-fra-1"));
        w.gate->decline();
        QVERIFY(!w.gate->awaitingAnswer());
        QVERIFY(!w.gate->pending());
        QCOMPARE(changed.count(), 2);
        w.gate->agree();
        w.gate->decline();
        QCOMPARE(changed.count(), 2);
        w.settle();
        QCOMPARE(through.count(), 0);
        QVERIFY(!w.locations->pendingServer());
        QVERIFY(w.requested().isEmpty());
        QCOMPARE(w.rig.controller.count("stop"), 0);
    }

    // A second request while the sheet is open takes the place of the first, from either
    // origin; the agreement connects only the second.
    void aNewerRequestReplacesTheWaitingOne_data()
    {
        QTest::addColumn<Origin>("first");
        QTest::addColumn<Origin>("second");
        QTest::newRow("button, then button") << Origin::ConnectButton << Origin::ConnectButton;
        QTest::newRow("tap, then tap") << Origin::LocationTap << Origin::LocationTap;
        QTest::newRow("tap, then button") << Origin::LocationTap << Origin::ConnectButton;
        QTest::newRow("button, then tap") << Origin::ConnectButton << Origin::LocationTap;
    }
    void aNewerRequestReplacesTheWaitingOne()
    {
        QFETCH(Origin, first);
        QFETCH(Origin, second);
        World w;
        QSignalSpy sheet(w.gate.get(), &ConsentGate::sheetNeeded);
        w.ask(first, QStringLiteral("de-fra-1"));
        w.ask(second, QStringLiteral("pt-lis-1"));
        QCOMPARE(sheet.count(), 2);
        QCOMPARE(w.gate->pending()->server->id(), QStringLiteral("pt-lis-1"));
        QCOMPARE(w.gate->pending()->origin, second);
        w.consent = true;
        w.gate->agree();
        QTRY_COMPARE_WITH_TIMEOUT(w.requested(), QStringList{QStringLiteral("pt-lis-1")}, 5000);
        // Nothing of the first request is left to go out.
        QVERIFY(!w.locations->pendingServer());
        QVERIFY(!w.gate->pending());
    }

    // A press with nothing chosen waits for the fastest location and connects to it.
    void theButtonMayAskForTheFastest()
    {
        World w;
        QVERIFY(!w.gate->request({std::nullopt, Origin::ConnectButton}));
        QVERIFY(w.gate->awaitingAnswer());
        QVERIFY(!w.gate->pending()->server);
        w.consent = true;
        w.gate->agree();
        QCOMPARE(w.home->state().status, Status::Loading);
    }

    // A location tap that was held selects and stores its location once agreed, as a tap
    // after consent does.
    void anAgreedTapSelectsItsLocation()
    {
        World w;
        w.ask(Origin::LocationTap, QStringLiteral("de-fra-1"));
        w.settle();
        QVERIFY(!w.servers->state().selectedServer());
        w.consent = true;
        w.gate->agree();
        runTask(w.servers->settled());
        QCOMPARE(w.servers->state().selectedServer()->id(), QStringLiteral("de-fra-1"));
    }
};

QTEST_GUILESS_MAIN(TestConsentGate)
#include "tst_consent_gate.moc"
