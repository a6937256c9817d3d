/*
 * Drives ServersBloc with events and checks the state it ends in, how often it emitted and what it
 * left in LocalStore and TelemetryService. A typical test builds an ApiTestEnv, scripts the
 * server's answers or fills the store, then creates the bloc, adds events and calls settle before
 * asserting. Preparation comes first because the bloc already asks for the connected server while
 * it is being created. The environment is declared before the bloc, so the bloc is destroyed
 * first, while the environment still exists.
 */
#include "core/services/analytics/telemetry_service.h"
#include "core/storage/local_store.h"
#include "features/servers/domain/tunnel_state_probe.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {
// The country code is fixed to DE, which the telemetry test relies on. Each call makes a distinct
// record: two results with equal fields still compare unequal, while copies of one result compare
// equal.
VpnServerEntity server(const QString& id, const QString& name, int load)
{
    VpnServerEntity::Fields f;
    f.id = id;
    f.name = name;
    f.countryCode = QStringLiteral("DE");
    f.loadPercent = load;
    return VpnServerEntity(f);
}

QJsonObject serverJson(const QString& id, const QString& name, int load)
{
    return QJsonObject{{"id", id}, {"name", name}, {"loadPercent", load}};
}

void settle(ServersBloc& bloc)
{
    QCoro::waitFor(bloc.settled());
}

void installTunnel(bool up)
{
    TunnelStateProbe::install([up]() -> QCoro::Task<bool> { co_return up; });
}
} // namespace

class TestServersBloc : public QObject {
    Q_OBJECT
private slots:
    // QTest runs init before each test function and again for each data row, so a probe installed
    // by one row cannot decide the outcome of the next.
    void init() { TunnelStateProbe::reset(); }

    void defaultServer_data()
    {
        QTest::addColumn<QJsonValue>("recommended");
        QTest::addColumn<QString>("selectedId");
        // Loads are b 40, B 10 and a 10. B and a tie at the minimum, and B (code unit 66) sorts
        // before a (97), so B wins. An empty object in a 200 answer counts as no recommendation.
        QTest::newRow("least loaded, ties by code unit") << QJsonValue(QJsonObject{}) << "B";
        // far wins despite its load of 99 and its absence from the catalogue: a recommendation is
        // neither weighed against loads nor looked up in the list.
        QTest::newRow("recommendation outside the catalogue")
            << QJsonValue(QJsonObject{{"data", serverJson("far", "Far", 99)}}) << "far";
        QTest::newRow("failed recommendation counts as none") << QJsonValue() << "B";
    }
    void defaultServer()
    {
        QFETCH(QJsonValue, recommended);
        QFETCH(QString, selectedId);
        ApiTestEnv env;
        env.server.on("GET", "/api/v1/servers/recommended",
                      recommended.isUndefined() || recommended.isNull()
                          ? TestHttpServer::Answer::json(500, QJsonObject{})
                          : TestHttpServer::Answer::json(200, recommended));
        ServersBloc bloc;
        bloc.add(DefaultServer{{server("b", "b", 40), server("B", "B", 10), server("a", "a", 10)}});
        settle(bloc);
        QVERIFY(bloc.state().selectedServer());
        QCOMPARE(bloc.state().selectedServer()->id(), selectedId);
        QCOMPARE(bloc.state().status(), Status::Initial);
    }

    // The last server connected to wins while the catalogue lists it, with the catalogue's
    // record; otherwise the usual rule applies.
    void defaultServerPrefersTheLastConnected_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("selectedId");
        QTest::newRow("listed") << "b"
                                << "b";
        QTest::newRow("no longer listed") << "gone"
                                          << "rec";
    }
    void defaultServerPrefersTheLastConnected()
    {
        QFETCH(QString, storedId);
        ApiTestEnv env;
        env.server.on("GET", "/api/v1/servers/recommended",
                      TestHttpServer::Answer::json(200, QJsonObject{{"data", serverJson("rec", "Rec", 5)}}));
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("server"),
                                                  QString::fromUtf8(server(storedId, "Old", 99).toJsonText())));
        ServersBloc bloc;
        const QList<VpnServerEntity> catalogue{server("a", "a", 10), server("b", "b", 40)};
        bloc.add(DefaultServer{catalogue});
        settle(bloc);
        QVERIFY(bloc.state().selectedServer());
        QTEST(bloc.state().selectedServer()->id(), "selectedId");
        // Equality follows record identity, so this holds only if the bloc hands out the
        // catalogue's own entry and not one rebuilt from the stored text, whose name is Old and
        // load 99.
        if (storedId == QLatin1String("b"))
            QVERIFY(*bloc.state().selectedServer() == catalogue.at(1));
    }

    void emptyCatalogueWithoutRecommendationSelectsNothing()
    {
        ApiTestEnv env;
        env.server.on("GET", "/api/v1/servers/recommended", TestHttpServer::Answer::json(200, QJsonObject{}));
        ServersBloc bloc;
        QSignalSpy spy(&bloc, &StateHolder::stateChanged);
        bloc.add(DefaultServer{});
        settle(bloc);
        QVERIFY(!bloc.state().selectedServer());
        QCOMPARE(spy.count(), 0);
    }

    void loadsCatalogueAndKeepsItOnFailure()
    {
        ApiTestEnv env;
        env.server.on("GET", "/api/v1/servers",
                      TestHttpServer::Answer::json(200, QJsonArray{serverJson("x", "X", 1), serverJson("y", "Y", 2)}));
        ServersBloc bloc;
        QList<Status> seen;
        // Records the status at each emission, since the final state alone would not show that
        // Loading came before Success.
        connect(&bloc, &StateHolder::stateChanged, this, [&] { seen << bloc.state().status(); });
        bloc.add(GetVpnServers{});
        settle(bloc);
        QCOMPARE(seen, (QList<Status>{Status::Loading, Status::Success}));
        QCOMPARE(bloc.state().vpnServers()->size(), 2);

        // The cache keeps answering while the service fails; without it the old list stays.
        QCoro::waitFor(LocalStore::instance().remove(QStringLiteral("servers")));
        env.server.on("GET", "/api/v1/servers", TestHttpServer::Answer::json(500, QJsonObject{{"message", "boom"}}));
        bloc.add(GetVpnServers{});
        settle(bloc);
        QCOMPARE(bloc.state().status(), Status::Error);
        QVERIFY(bloc.state().message().has_value());
        QCOMPARE(bloc.state().vpnServers()->size(), 2);
    }

    void selectServerRecordsEveryTapButEmitsOnlyChanges()
    {
        ApiTestEnv env;
        ServersBloc bloc;
        // Lets the start-up query finish before the spy is attached, so that its emissions are not
        // counted as taps.
        settle(bloc);
        QSignalSpy spy(&bloc, &StateHolder::stateChanged);
        const auto a = server("a", "A", 1);
        bloc.add(SelectServer{a});
        bloc.add(SelectServer{a});
        settle(bloc);
        QCOMPARE(spy.count(), 1);
        bloc.add(SelectServer{server("a", "A", 1)}); // same id, a different record
        settle(bloc);
        QCOMPARE(spy.count(), 2);
        // Three taps give three events although only two changed the state. The comparison is
        // retried because events may reach the queue after the bloc has settled.
        QTRY_COMPARE(TelemetryService::instance().queuedEvents().size(), 3);
        const QJsonObject event = TelemetryService::instance().queuedEvents().first();
        QCOMPARE(event.value("name").toString(), QStringLiteral("servers.selected"));
        QCOMPARE(event.value("properties").toObject(), (QJsonObject{{"serverId", "a"}, {"country", "DE"}}));
    }

    void recommendationArrivingLaterOverwritesTap()
    {
        ApiTestEnv env;
        // The 50 ms delay holds the recommendation back so that the tap can be applied first. The
        // body is a bare server object, without a data envelope.
        env.server.on("GET", "/api/v1/servers/recommended",
                      TestHttpServer::Answer::json(200, serverJson("rec", "Rec", 5)).withDelay(50));
        ServersBloc bloc;
        bloc.add(DefaultServer{{server("a", "A", 1)}});
        bloc.add(SelectServer{server("tap", "Tap", 1)});
        QTRY_COMPARE(bloc.state().selectedServer()->id(), QStringLiteral("tap"));
        settle(bloc);
        QCOMPARE(bloc.state().selectedServer()->id(), QStringLiteral("rec"));
    }

    void connectedServerOnlyWhenTunnelIsUp_data()
    {
        QTest::addColumn<bool>("tunnelUp");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("selectedId");
        // Without a tunnel a stored server is ignored and the status stays Initial. With a tunnel
        // the query succeeds even when it finds nothing.
        QTest::newRow("no tunnel, stored") << false << true << Status::Initial << "";
        QTest::newRow("tunnel, nothing stored") << true << false << Status::Success << "";
        QTest::newRow("tunnel, stored") << true << true << Status::Success << "de-1";
    }
    void connectedServerOnlyWhenTunnelIsUp()
    {
        QFETCH(bool, tunnelUp);
        QFETCH(bool, stored);
        ApiTestEnv env;
        if (stored)
            QCoro::waitFor(LocalStore::instance().put(QStringLiteral("server"),
                                                      QString::fromUtf8(server("de-1", "DE", 3).toJsonText())));
        // Must precede the bloc's constructor, which already consults the probe; the stored server
        // has to be in place by then too.
        installTunnel(tunnelUp);
        ServersBloc bloc; // asks at creation
        settle(bloc);
        QTEST(bloc.state().status(), "status");
        QTEST(bloc.state().selectedServer() ? bloc.state().selectedServer()->id() : QString(), "selectedId");
    }

    void saveConnectedServerReportsStatus()
    {
        ApiTestEnv env;
        ServersBloc bloc;
        bloc.add(SaveConnectedServer{server("s", "S", 1)});
        settle(bloc);
        QCOMPARE(bloc.state().status(), Status::Success);
        // The store holds the server as compact JSON text, not as an object, hence the search for
        // a substring without spaces.
        QVERIFY(
            LocalStore::instance().get(QStringLiteral("server")).toString().contains(QStringLiteral("\"id\":\"s\"")));
    }
};

QTEST_GUILESS_MAIN(TestServersBloc)
#include "tst_servers_bloc.moc"
