// The home screen over a real tunnel: the client runs in the client namespace of a
// VpnWorld, tessaro-tunneld brings its WireGuard tunnel up to the exit beside the devpanel,
// and the IP lookup answers from the internet behind the exit. The stage, the timer, the
// rates and the public address follow the tunnel; location taps while connected reconnect
// once; the connecting and connected screens against their pictures. Needs root and
// network namespaces (each case skips with the reason elsewhere); run it holding the lock
// of the tests that use the device name "tessaro".
#include "app_session.h"
#include "home_steps.h"
#include "screen_comparison.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

using namespace HomeSteps;

namespace {
// The name the client gives its tunnel.
const QString tunnelDevice = QStringLiteral("tessaro");
const QString publicAddress = QStringLiteral("page:shell/homePage/publicAddress");
const QString timer = QStringLiteral("page:shell/homePage/connectionTimer");
const QString downloadRate = QStringLiteral("page:shell/homePage/downloadRate/statValue");
const QString uploadRate = QStringLiteral("page:shell/homePage/uploadRate/statValue");
const QString cpuUsage = QStringLiteral("page:shell/homePage/cpuUsage/statValue");
const QString noFigure = QStringLiteral("—");
const QString failureTitle = QStringLiteral("*[objectName=toastTitle][text=Couldn't connect]");
const QString blockedNotice = QStringLiteral("*[objectName=blockedNotice][visible=true]");

QString text(BridgeClient& bridge, const QString& path)
{
    return bridge.get(path, QStringLiteral("text")).value(QStringLiteral("value")).toString();
}

QString stageLabel(BridgeClient& bridge)
{
    return bridge.get(stage, QStringLiteral("label")).value(QStringLiteral("value")).toString();
}

QString tile(const QString& title)
{
    return QStringLiteral("*[objectName=locationTile][title=%1][visible=true]").arg(title);
}

// The scene rectangle of the one item at `path` (empty when there is none).
QRect area(BridgeClient& bridge, const QString& path)
{
    const QJsonArray items = bridge.find(path).value(QStringLiteral("items")).toArray();
    if (items.size() != 1)
        return {};
    // Scene coordinates, not always whole pixels.
    const QJsonObject item = items.first().toObject();
    return QRectF(item.value("x").toDouble(), item.value("y").toDouble(), item.value("width").toDouble(),
                  item.value("height").toDouble())
        .toAlignedRect();
}
} // namespace

// Builds `world` and starts the client in it, skipping the case where the machine cannot
// host it; fails when a program of the world does not start.
#define ENTER_WORLD(world, session)                                                                                    \
    do {                                                                                                               \
        const QString missing_ = VpnWorld::missingPrerequisite();                                                      \
        if (!missing_.isEmpty())                                                                                       \
            QSKIP(qPrintable(missing_));                                                                               \
        QString failure_;                                                                                              \
        if (!(world).build(&failure_))                                                                                 \
            QSKIP(qPrintable(QStringLiteral("no network namespaces here: ") + failure_));                              \
        QVERIFY2((world).start(&failure_), qPrintable(failure_));                                                      \
        LAUNCH_APP(session);                                                                                           \
        QVERIFY_BRIDGE(openHome((session).bridge()));                                                                  \
    } while (false)

class TestHomeConnection : public QObject {
    Q_OBJECT

    // Presses the connect button and agrees to the first connection, with the exit silent:
    // the attempt stays at its handshake. Returns once the exit has dropped one.
    static void connectIntoSilence(VpnWorld& world, BridgeClient& bridge)
    {
        QVERIFY(world.network().silenceExit(true));
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(press(bridge, agreeButton));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connecting")));
        QVERIFY(QTest::qWaitFor([&] { return world.network().silencedPackets() > 0; }, 30000));
    }

    // Lets the handshake through and waits for the connected stage and the exit's address.
    static void letThrough(VpnWorld& world, BridgeClient& bridge)
    {
        QVERIFY(world.network().silenceExit(false));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 30000));
        QVERIFY_BRIDGE(bridge.waitForValue(publicAddress, QStringLiteral("text"), VpnTestNetwork::exitPublicAddress()));
    }

private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    // Connected only once the exit answered; the readouts follow the tunnel up and down,
    // and the disconnect leaves the client's network and the exit as they were.
    void connectsThroughTheExit()
    {
        VpnWorld world(tunnelDevice);
        AppSession session(world);
        ENTER_WORLD(world, session);
        BridgeClient& bridge = session.bridge();
        const QString before = world.network().clientSnapshot();
        QVERIFY_BRIDGE(bridge.waitForValue(publicAddress, QStringLiteral("text"), VpnTestNetwork::clientAddress()));

        // The controller has sent its handshake and the exit dropped it: still connecting.
        connectIntoSilence(world, bridge);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stageLabel(bridge), QStringLiteral("Connecting"));
        QCOMPARE(text(bridge, timer), QStringLiteral("00:00:00"));
        QVERIFY(!world.network().exitHandshakeDone());

        QVERIFY(world.network().silenceExit(false));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 30000));
        QElapsedTimer sinceConnected;
        sinceConnected.start();
        QVERIFY(world.network().exitHandshakeDone());
        // The address is looked up again once the routes have settled, not at once; the
        // rates need two samples.
        QCOMPARE(text(bridge, publicAddress), VpnTestNetwork::clientAddress());
        QCOMPARE(text(bridge, downloadRate), noFigure);
        QVERIFY_BRIDGE(bridge.waitForValue(publicAddress, QStringLiteral("text"), VpnTestNetwork::exitPublicAddress()));
        const qint64 addressAfterMs = sinceConnected.elapsed();
        qInfo("the exit's address showed %lld ms after the connected stage", addressAfterMs);
        QVERIFY2(addressAfterMs >= 1000 && addressAfterMs < 8000, qPrintable(QString::number(addressAfterMs)));
        QVERIFY_BRIDGE(bridge.waitForValue(timer, QStringLiteral("text"), QStringLiteral("00:00:02")));
        QVERIFY(QTest::qWaitFor([&] { return text(bridge, downloadRate) != noFigure; }, 10000));
        QVERIFY(text(bridge, downloadRate).endsWith(QStringLiteral("/s")));
        QVERIFY(text(bridge, uploadRate).endsWith(QStringLiteral("/s")));
        QVERIFY_BRIDGE(bridge.waitForValue(timer, QStringLiteral("text"), QStringLiteral("00:00:03")));
        QVERIFY(!world.network().exitPeerAddresses().isEmpty());

        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Not Connected")));
        QVERIFY_BRIDGE(bridge.waitForValue(timer, QStringLiteral("text"), QStringLiteral("00:00:00")));
        QVERIFY_BRIDGE(bridge.waitForValue(downloadRate, QStringLiteral("text"), noFigure));
        QVERIFY_BRIDGE(bridge.waitForValue(uploadRate, QStringLiteral("text"), noFigure));
        QVERIFY_BRIDGE(bridge.waitForValue(publicAddress, QStringLiteral("text"), VpnTestNetwork::clientAddress()));
        QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("canTap"), true));
        QTRY_COMPARE_WITH_TIMEOUT(world.network().exitPeerAddresses(), QString(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(world.network().clientSnapshot(), before, 10000);
        QVERIFY(bridge.find(failureTitle).value(QStringLiteral("items")).toArray().isEmpty());
    }

    // Two taps on locations in quick succession while connected: one reconnect, to the
    // second.
    void quickLocationTapsReconnectOnce()
    {
        VpnWorld world(tunnelDevice);
        AppSession session(world);
        ENTER_WORLD(world, session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(press(bridge, agreeButton));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 40000));
        QCOMPARE(world.issuedServers().size(), 1);

        QVERIFY_BRIDGE(press(bridge, tile(QStringLiteral("London 1"))));
        QVERIFY_BRIDGE(press(bridge, tile(QStringLiteral("Tokyo 1"))));
        QVERIFY_BRIDGE(bridge.waitForValue(QStringLiteral("page:shell/homePage/selectedLocationName"),
                                           QStringLiteral("text"), QStringLiteral("Tokyo 1")));
        // Through the stages of a new connection (the old tunnel is replaced in place), then up
        // again at the second location.
        QVERIFY(QTest::qWaitFor([&] { return stageLabel(bridge) != QStringLiteral("Connected"); }, 10000));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 40000));
        QCOMPARE(world.issuedServers(), (QStringList{world.issuedServers().value(0), QStringLiteral("jp-tyo-1")}));
        QVERIFY(bridge.find(failureTitle).value(QStringLiteral("items")).toArray().isEmpty());
        // The replaced tunnel's peer leaves the exit once the new one's first heartbeat came.
        QTRY_COMPARE_WITH_TIMEOUT(world.network().exitPeerAddresses().split('\n', Qt::SkipEmptyParts).size(), 1, 10000);
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Not Connected")));
        QCOMPARE(world.issuedServers().size(), 2);
    }

    // The tunnel's device goes away under the controller: the screen says traffic is
    // blocked and offers the two ways out. Reconnecting brings a tunnel back; turning the
    // blocking off lets traffic out without one; quitting while blocked lifts it too.
    void blockedUntilReconnectedOrTurnedOff()
    {
        VpnWorld world(tunnelDevice);
        AppSession session(world);
        ENTER_WORLD(world, session);
        BridgeClient& bridge = session.bridge();
        const auto loseTheDevice = [&] {
            QCOMPARE(world.network().inClient({"ip", "link", "del", tunnelDevice}).code, 0);
            QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Blocked"), 10000));
            QVERIFY_BRIDGE(bridge.waitFor(blockedNotice));
            QVERIFY(world.network().clientBlocked());
        };
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(press(bridge, agreeButton));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 40000));
        QVERIFY(bridge.find(blockedNotice).value(QStringLiteral("items")).toArray().isEmpty());

        loseTheDevice();
        if (QTest::currentTestFailed())
            return;
        QVERIFY_BRIDGE(press(bridge, QStringLiteral("*[objectName=reconnectButton][visible=true]")));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 40000));
        QVERIFY(bridge.find(blockedNotice).value(QStringLiteral("items")).toArray().isEmpty());

        loseTheDevice();
        if (QTest::currentTestFailed())
            return;
        QVERIFY_BRIDGE(press(bridge, QStringLiteral("*[objectName=turnOffBlockingButton][visible=true]")));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Not Connected")));
        QVERIFY(!world.network().clientBlocked());

        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Connected"), 40000));
        loseTheDevice();
        if (QTest::currentTestFailed())
            return;
        QVERIFY_BRIDGE(bridge.tray(QStringLiteral("Quit Tessaro")));
        QCOMPARE(session.app().waitForExit().describe(), AppExit::exitedWith(0));
        QVERIFY(!world.network().clientBlocked());
        QVERIFY(world.network().exitPeerAddresses().isEmpty());
    }

    void connectionMatchesItsBaseline_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false}) {
            const char* theme = dark ? "dark" : "light";
            for (const char* state : {"connecting", "connected", "blocked"})
                QTest::addRow("home-%s-%s", state, theme) << QString::fromLatin1(state) << dark;
        }
    }
    void connectionMatchesItsBaseline()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        VpnWorld world(tunnelDevice);
        AppSession session(world);
        ENTER_WORLD(world, session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"),
                                              dark ? QStringLiteral("themeCubit.setDark")
                                                   : QStringLiteral("themeCubit.setLight")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), dark));
        QVERIFY_BRIDGE(bridge.waitForValue(publicAddress, QStringLiteral("text"), VpnTestNetwork::clientAddress()));
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("*[objectName=locationTile][visible=true]")));
        connectIntoSilence(world, bridge);
        if (QTest::currentTestFailed())
            return;
        QList<QRect> moving{area(bridge, cpuUsage)};
        QVERIFY(!moving.first().isEmpty());
        if (state == QLatin1String("connected")) {
            letThrough(world, bridge);
            // Rates and a running timer: the figures, not their frames, differ from run to run.
            QVERIFY(QTest::qWaitFor([&] { return text(bridge, downloadRate) != noFigure; }, 10000));
            moving << area(bridge, timer) << area(bridge, downloadRate) << area(bridge, uploadRate);
        } else if (state == QLatin1String("blocked")) {
            letThrough(world, bridge);
            QCOMPARE(world.network().inClient({"ip", "link", "del", tunnelDevice}).code, 0);
            QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Blocked"), 10000));
            QVERIFY_BRIDGE(bridge.waitForValue(timer, QStringLiteral("text"), QStringLiteral("00:00:00")));
            QVERIFY_BRIDGE(bridge.waitForValue(downloadRate, QStringLiteral("text"), noFigure));
        }
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("Router"), QStringLiteral("canPop"), false));
        // The consent sheet has gone.
        QVERIFY(bridge.find(agreeButton).value(QStringLiteral("items")).toArray().isEmpty());
        const QImage picture = ScreenComparison::blanked(bridge.screenshot(), moving);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QString problem = ScreenComparison::compare(picture, name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestHomeConnection)
#include "tst_home_connection.moc"
