// A tap on a location over the real holders, a real VPN service, the controller double
// and a local API, with a hand-moved clock: one pending reconnect, and the connect request
// only after the disconnect has finished and the delay has passed.
#include "config/service_locator.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_service.h"
#include "core/storage/local_store.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "features/servers/presentation/actions/location_connect_action.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;

namespace {
VpnServerEntity server(const QString& id)
{
    VpnServerEntity::Fields fields;
    fields.id = id;
    fields.name = id;
    fields.countryCode = QStringLiteral("DE");
    return VpnServerEntity(fields);
}

// The registry as at start-up, filled before the rig puts its API client in.
struct Registry {
    Registry() { initServiceLocator(); }
    ~Registry() { sl.reset(); }
};

struct World {
    TempStore store;
    Registry registry;
    VpnTestRig rig;
    std::unique_ptr<VpnService> service;
    std::unique_ptr<HomeBloc> home;
    std::unique_ptr<ServersBloc> servers;
    std::unique_ptr<LocationConnectAction> action;
    // The connection stages the screens saw, each change once.
    QList<VpnStage> stages;

    World()
    {
        rig.services.replace(std::make_unique<TelemetryService>(1h));
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        service = rig.makeService();
        home = std::make_unique<HomeBloc>(*service);
        servers = std::make_unique<ServersBloc>();
        runTask(servers->settled());
        action = std::make_unique<LocationConnectAction>(*servers, *home, rig.clock,
                                                         LocationConnectAction::Timings{1000ms, 10ms});
        QObject::connect(home.get(), &StateHolder::stateChanged, home.get(), [this] {
            const auto stage = home->state().vpnStage;
            if (stage && (stages.isEmpty() || stages.last() != *stage))
                stages.append(*stage);
        });
        home->add(StartVpnTracking{});
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(home->settled());
    }
    ~World()
    {
        home->close();
        runTask(home->settled());
        servers->close();
        runTask(servers->settled());
    }

    void connectTo(const QString& id)
    {
        home->add(ConnectVpn{server(id)});
        QTRY_VERIFY_WITH_TIMEOUT(home->state().vpnIsConnected, 5000);
        runTask(home->settled());
    }

    // The server id of each provisioning request, in order.
    QStringList provisioned() const
    {
        QStringList ids;
        for (const auto& request : rig.api.requests())
            if (request.method == "POST" && request.path == QLatin1String("/api/v1/vpn/tunnel"))
                ids << QJsonDocument::fromJson(request.body).object().value("serverId").toString();
        return ids;
    }
};
} // namespace

class TestLocationConnectAction : public QObject {
    Q_OBJECT
private slots:
    void twoQuickTapsReconnectOnceToTheLast()
    {
        World w;
        w.connectTo("a");
        w.stages.clear();
        w.action->connectTo(server("b"));
        w.action->connectTo(server("c"));
        w.rig.clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(w.provisioned(), (QStringList{"a", "c"}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w.home->state().vpnIsConnected, 5000);
        runTask(w.home->settled());
        runTask(w.servers->settled());
        // Nothing is left to send: the one pending reconnect went out.
        QVERIFY(!w.action->pendingServer());
        QCOMPARE(w.provisioned(), (QStringList{"a", "c"}));
        QCOMPARE(w.rig.controller.count("stop"), 1);
        QCOMPARE(w.stages.first(), VpnStage::Disconnecting);
        QVERIFY(w.stages.contains(VpnStage::Preparing));
        QCOMPARE(w.servers->state().selectedServer()->id(), QStringLiteral("c"));
        QVERIFY(
            LocalStore::instance().get(QStringLiteral("server")).toString().contains(QStringLiteral("\"id\":\"c\"")));
    }

    void slowDisconnectDelaysTheConnectUntilItFinished()
    {
        World w;
        w.connectTo("a");
        w.stages.clear();
        w.rig.controller.script("stop", Behaviour::hold());
        w.action->connectTo(server("b"));
        // The delay is long over while the controller still takes the tunnel down; a
        // stage change in that time gives the action a look at a busy tunnel.
        w.rig.clock.advance(5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.controller.count("stop"), 1, 5000);
        w.rig.controller.sendStage("reconnect");
        QTRY_COMPARE_WITH_TIMEOUT(w.home->state().vpnStage, std::optional(VpnStage::Reconnecting), 5000);
        QCOMPARE(w.provisioned(), QStringList{"a"});
        QVERIFY(w.action->pendingServer());

        w.rig.controller.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(w.provisioned(), (QStringList{"a", "b"}), 5000);
        const qsizetype finished = w.stages.indexOf(VpnStage::Disconnected);
        QVERIFY2(finished >= 0, qPrintable(QDebug::toString(w.stages)));
        QVERIFY(w.stages.indexOf(VpnStage::Preparing) > finished);
        QTRY_VERIFY_WITH_TIMEOUT(w.home->state().vpnIsConnected, 5000);
    }

    void connectWaitsForTheDelayAfterAQuickDisconnect()
    {
        World w;
        w.action->connectTo(server("b"));
        // Nothing was up, so the disconnect ends at once; the delay still holds.
        QTRY_COMPARE_WITH_TIMEOUT(w.home->state().vpnStage, std::optional(VpnStage::Disconnected), 5000);
        runTask(w.home->settled());
        QCOMPARE(w.stages, (QList<VpnStage>{VpnStage::Disconnected, VpnStage::Disconnecting, VpnStage::Disconnected}));
        QVERIFY(w.action->pendingServer());
        QCOMPARE(w.provisioned(), QStringList{});
        w.rig.clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(w.provisioned(), QStringList{"b"}, 5000);
        QVERIFY(!w.action->pendingServer());
    }
};

QTEST_GUILESS_MAIN(TestLocationConnectAction)
#include "tst_location_connect_action.moc"
