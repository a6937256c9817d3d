// The home screen's start over the real holders, VPN service, controller double and local
// API: the catalogue only when no location is chosen, and the tunnel followed.
#include "config/service_locator.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_service.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "features/home/presentation/bloc/home_screen.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// Members are built from top to bottom and destroyed in reverse, so their order is a rule: the
// store and the locator come before the rig, and the holders go before the service and the rig
// they work with.
struct World {
    TempStore store;
    // The data layer the servers holder reaches; the rig then puts its own API client in place.
    bool located = (initServiceLocator(), true);
    VpnTestRig rig;
    std::unique_ptr<VpnService> service;
    std::unique_ptr<HomeBloc> home;
    std::unique_ptr<ServersBloc> servers;

    World()
    {
        rig.services.replace(std::make_unique<TelemetryService>(1h));
        service = rig.makeService();
        home = std::make_unique<HomeBloc>(*service);
        servers = std::make_unique<ServersBloc>();
        runTask(servers->settled());
    }
    // Both holders are closed before either is waited for. The waiting belongs in the body because
    // the service and the rig are still alive here; the members are destroyed only afterwards.
    ~World()
    {
        home->close();
        servers->close();
        runTask(home->settled());
        runTask(servers->settled());
    }

    // Counts from the start of the world, so a test that wants one page's share has to take an
    // earlier reading first. The path must match exactly, so a longer address below it does not
    // count.
    int catalogueLoads() const
    {
        int loads = 0;
        for (const auto& request : rig.api.requests())
            loads += request.method == "GET" && request.path == QLatin1String("/api/v1/servers") ? 1 : 0;
        return loads;
    }
};
} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT
private slots:
    void startsThePage_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("loads");
        QTest::newRow("no location chosen yet") << false << 1;
        QTest::newRow("a location chosen") << true << 0;
    }
    void startsThePage()
    {
        QFETCH(bool, chosen);
        QFETCH(int, loads);
        World w;
        if (chosen) {
            VpnServerEntity::Fields fields;
            fields.id = QStringLiteral("de-fra-1");
            w.servers->add(SelectServer{VpnServerEntity(fields)});
            runTask(w.servers->settled());
        }
        QCOMPARE(w.rig.controller.subscriberCount(), 0);
        HomeScreen screen(*w.home, *w.servers);
        // Read with no turn of the event loop in between: the constructor itself must have put the
        // holder into Loading, or left it alone when a location is chosen.
        QCOMPARE(w.servers->state().status() == Status::Loading, !chosen);
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.controller.subscriberCount(), 1, 5000);
        // An expected count of 0 means something only once both holders are idle; before that a
        // request could still be on its way.
        runTask(w.servers->settled());
        runTask(w.home->settled());
        QCOMPARE(w.catalogueLoads(), loads);
    }

    // A page built again starts again: the tunnel's state is read afresh, still followed
    // once.
    void aNewPageStartsAgain()
    {
        World w;
        auto first = std::make_unique<HomeScreen>(*w.home, *w.servers);
        QTRY_COMPARE_WITH_TIMEOUT(w.rig.controller.subscriberCount(), 1, 5000);
        runTask(w.home->settled());
        runTask(w.servers->settled());
        first.reset();
        const int loads = w.catalogueLoads();
        HomeScreen second(*w.home, *w.servers);
        runTask(w.servers->settled());
        runTask(w.home->settled());
        // No location was chosen, so the second page loads the catalogue once more, while the
        // subscriber count below stays at 1 instead of growing to 2.
        QCOMPARE(w.catalogueLoads(), loads + 1);
        QCOMPARE(w.rig.controller.subscriberCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
