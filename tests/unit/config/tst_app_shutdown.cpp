// The end of a run: holders settle, the store closes, then the screens and AppState go.
#include "config/app_shutdown.h"
#include "config/bloc/app_state.h"
#include "core/storage/local_store.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "support/api_test_env.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {
VpnServerEntity server(int n)
{
    VpnServerEntity::Fields fields;
    fields.id = QStringLiteral("sg-%1").arg(n);
    fields.name = QStringLiteral("Singapore %1").arg(n);
    fields.countryCode = QStringLiteral("SG");
    return VpnServerEntity(fields);
}

QString storedServerId()
{
    const QJsonValue stored = LocalStore::instance().get(QStringLiteral("server"));
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object().value(QLatin1String("id")).toString();
}
} // namespace

class TestAppShutdown : public QObject {
    Q_OBJECT
private slots:
    // A quit while a holder is saving the user's choice: the choice is on disk afterwards
    // and nothing touches a holder after it is gone, run after run.
    void quitWhileAHolderWritesKeepsTheWrite()
    {
        ApiTestEnv env;
        for (int run = 0; run < 200; ++run) {
            auto app = std::make_unique<TessaroApp>(env.services);
            ServersBloc* servers = app->state().serversBloc();
            servers->saveConnectedServer(server(run));
            QVERIFY(servers->pendingHandlers() > 0);
            runTask(shutDown(std::move(app), AppState::settleLimit));
            QVERIFY(!LocalStore::isOpen());
            env.store.reopen();
            QCOMPARE(storedServerId(), QStringLiteral("sg-%1").arg(run));
        }
    }

    // A handler that does not end in time is left behind; the quit goes on and the store
    // closes all the same.
    void quitDoesNotWaitBeyondTheLimit()
    {
        ApiTestEnv env;
        env.server.on("GET", "/api/v1/servers", TestHttpServer::Answer::noAnswer());
        auto app = std::make_unique<TessaroApp>(env.services);
        ServersBloc* servers = app->state().serversBloc();
        servers->add(GetVpnServers{});
        QTRY_COMPARE(env.server.count(QStringLiteral("/api/v1/servers")), 1);
        QVERIFY(servers->pendingHandlers() > 0);
        runTask(shutDown(std::move(app), 1ms));
        QVERIFY(!LocalStore::isOpen());
    }
};

QTEST_MAIN(TestAppShutdown)
#include "tst_app_shutdown.moc"
