// The engine after its controller was restarted: the new controller no longer knows the
// tunnel's name and refuses a start until it is initialized again.
#include "core/services/vpn/wireguard_engine.h"
#include "support/fake_tunnel_controller.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;

Q_DECLARE_METATYPE(Behaviour)

namespace {
// The operations that set a tunnel up, in the order received.
QStringList setUpOps(const FakeTunnelController& controller)
{
    QStringList ops;
    for (const QJsonObject& request : controller.requests()) {
        const QString op = request.value(QLatin1String("op")).toString();
        if (op == QLatin1String("initialize") || op == QLatin1String("start"))
            ops << op;
    }
    return ops;
}
} // namespace

class TestWireGuardEngineRestart : public QObject {
    Q_OBJECT
private slots:
    // Refused with "not initialized", the start is made again after initializing, once;
    // any other refusal reaches the caller unchanged.
    void startAfterControllerRestart_data()
    {
        QTest::addColumn<QString>("firstRefusal");
        QTest::addColumn<bool>("acceptsAfterInitialize");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<bool>("fails");
        QTest::newRow("restarted controller")
            << "not initialized" << true << QStringList{"initialize", "start", "initialize", "start"} << false;
        QTest::newRow("still refusing after initialize")
            << "not initialized" << false << QStringList{"initialize", "start", "initialize", "start"} << true;
        QTest::newRow("other refusal") << "a tunnel is already running" << true << QStringList{"initialize", "start"}
                                       << true;
    }
    void startAfterControllerRestart()
    {
        QFETCH(QString, firstRefusal);
        QFETCH(bool, acceptsAfterInitialize);
        QFETCH(QStringList, ops);
        QFETCH(bool, fails);
        FakeTunnelController controller;
        WireGuardEngine engine(TunnelControllerClient(controller.socketPath(), 300ms),
                               QStringLiteral("app.tessaro.test"), 20ms);
        runTask(engine.initialize());
        controller.script(QStringLiteral("start"), Behaviour::refuse(firstRefusal));
        QObject::connect(
            &controller, &FakeTunnelController::requestReceived, &controller, [&](const QJsonObject& request) {
                if (acceptsAfterInitialize && request.value(QLatin1String("op")).toString() == u"initialize")
                    controller.script(QStringLiteral("start"), Behaviour::answer());
            });
        bool failed = false;
        try {
            runTask(engine.connect(QStringLiteral("[Interface]\n"), QStringLiteral("198.51.100.7:51820"), false));
        } catch (const TunnelControllerError&) {
            failed = true;
        }
        QCOMPARE(failed, fails);
        QCOMPARE(setUpOps(controller), ops);
        // Both starts carry the same request.
        QCOMPARE(controller.last(QStringLiteral("start")).value(QLatin1String("wgQuickConfig")).toString(),
                 QStringLiteral("[Interface]\n"));
    }

    // A start made just after the controller came back, while the subscription still waits
    // out its retry interval: the engine subscribes again first, so the tunnel's stages
    // reach the service instead of the attempt going unacknowledged.
    void startRightAfterTheControllerReturns()
    {
        FakeTunnelController controller;
        WireGuardEngine engine(TunnelControllerClient(controller.socketPath(), 2000ms),
                               QStringLiteral("app.tessaro.test"), 1h);
        QTRY_VERIFY(engine.isSubscribed());
        runTask(engine.initialize());
        QSignalSpy lost(&engine, &VpnEngine::controllerLost);
        controller.shutDown();
        QTRY_COMPARE(lost.count(), 1);
        QVERIFY(controller.listen());

        QSignalSpy stages(&engine, &VpnEngine::stageChanged);
        controller.onStart({{QStringLiteral("connecting"), 0}, {QStringLiteral("connected"), 0}});
        runTask(engine.connect(QStringLiteral("[Interface]\n"), QStringLiteral("198.51.100.7:51820"), false));
        QTRY_COMPARE(stages.count(), 2);
        QCOMPARE(stages.at(1).at(0).value<VpnStage>(), VpnStage::Connected);
    }

    // A controller that refuses this user refuses the subscription too: the start goes out
    // at once and reports the refusal, instead of waiting for a subscription that never comes.
    void refusedSubscriptionDoesNotHoldTheStart()
    {
        FakeTunnelController controller;
        WireGuardEngine engine(TunnelControllerClient(controller.socketPath(), 1h), QStringLiteral("app.tessaro.test"),
                               1h);
        runTask(engine.initialize());
        controller.setDenyAll(true);
        controller.dropSubscribers();
        QSignalSpy lost(&engine, &VpnEngine::controllerLost);
        QTRY_COMPARE(lost.count(), 1);
        bool denied = false;
        try {
            runTask(engine.connect(QStringLiteral("[Interface]\n"), QStringLiteral("198.51.100.7:51820"), false), 5000);
        } catch (const TunnelControllerError& error) {
            denied = error.isDenied();
        }
        QVERIFY(denied);
    }
};

QTEST_GUILESS_MAIN(TestWireGuardEngineRestart)
#include "tst_wireguard_engine_restart.moc"
