// The engine adapter against a real local controller: the stage vocabulary, requests as
// sent, and a controller that is missing, silent, gone or talking nonsense.
#include "core/services/vpn/controller_line.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/services/vpn/wireguard_engine.h"
#include "support/fake_tunnel_controller.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Behaviour = FakeTunnelController::Behaviour;

// Needed for test columns of these types: addColumn and QFETCH store values in a QVariant, which
// must know the type. The declarations have to stand at global scope, before the first column that
// uses them.
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// How long a client waits for an answer. Other times here are chosen around it: a start answered
// after 150 ms still succeeds, a stage answered after 2000 ms counts as unanswered, and the 1500
// ms bound in stageWithoutAnswer lies between the limit and that late answer.
constexpr auto requestLimit = 300ms;

// Takes only the socket path from the controller, so an engine can be built while the controller
// is shut down and find it later. The 20 ms is the retry interval of the stage subscription, short
// enough for the reconnect tests to see several attempts in little time.
std::unique_ptr<WireGuardEngine> engineFor(const FakeTunnelController& controller,
                                           std::optional<QString> package = QStringLiteral("app.tessaro.test"))
{
    return std::make_unique<WireGuardEngine>(TunnelControllerClient(controller.socketPath(), requestLimit),
                                             std::move(package), 20ms);
}

// Waits until the engine's stage subscription is in place, so that events reach it.
void waitSubscribed(const WireGuardEngine& engine)
{
    // The macro keeps the event loop running between checks, which the subscription needs to make
    // progress at all. An event sent before this point would have no subscriber to go to.
    QTRY_VERIFY_WITH_TIMEOUT(engine.isSubscribed(), 5000);
}

// Runs the task to its end and turns a thrown TunnelControllerError into a value, so a test can
// check its reason. An empty optional means that the call succeeded; its result is dropped. An
// exception of another type is not caught here.
template <typename T>
std::optional<TunnelControllerError> failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const TunnelControllerError& error) {
        return error;
    }
    return std::nullopt;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no fields: a test builds its controller and engine as
// locals, the controller first, so that the engine is destroyed before the controller it talks to.
// To add a case, add a row; the values must follow the order of the addColumn calls.
class TestWireGuardEngine : public QObject {
    Q_OBJECT
private slots:
    void busyStagesAndLabels_data()
    {
        QTest::addColumn<VpnStage>("stage");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("label");
        // Busy means on the way to another stage. The five stages that rest, Disconnected,
        // Connected, Denied, Error and Blocked, are not busy, so a failed or blocked tunnel does
        // not look like one still at work.
        QTest::newRow("disconnected") << VpnStage::Disconnected << false << "Not Connected";
        QTest::newRow("preparing") << VpnStage::Preparing << true << "Preparing";
        QTest::newRow("connecting") << VpnStage::Connecting << true << "Connecting";
        QTest::newRow("waitingConnection") << VpnStage::WaitingConnection << true << "Waiting for permission";
        QTest::newRow("authenticating") << VpnStage::Authenticating << true << "Authenticating";
        QTest::newRow("connected") << VpnStage::Connected << false << "Connected";
        QTest::newRow("reconnecting") << VpnStage::Reconnecting << true << "Reconnecting";
        QTest::newRow("disconnecting") << VpnStage::Disconnecting << true << "Disconnecting";
        QTest::newRow("exiting") << VpnStage::Exiting << true << "Exiting";
        QTest::newRow("denied") << VpnStage::Denied << false << "Permission denied";
        QTest::newRow("error") << VpnStage::Error << false << "Connection failed";
        QTest::newRow("blocked") << VpnStage::Blocked << false << "Blocked";
    }
    void busyStagesAndLabels()
    {
        QFETCH(VpnStage, stage);
        QFETCH(bool, busy);
        QFETCH(QString, label);
        QCOMPARE(isBusy(stage), busy);
        QCOMPARE(stageLabel(stage), label);
    }

    // Both columns of the name table, over the wire: the name as an event and as the
    // answer to a stage query, each with the controller's `blocking` beside it.
    void stageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blocking");
        // Two expected stages are needed because one name can mean different things by route:
        // "denied" is Disconnected as an event but Denied as the answer to a query.
        QTest::addColumn<VpnStage>("fromEvent");
        QTest::addColumn<VpnStage>("fromQuery");
        QTest::newRow("connected") << "connected" << false << VpnStage::Connected << VpnStage::Connected;
        QTest::newRow("connecting") << "connecting" << false << VpnStage::Connecting << VpnStage::Connecting;
        QTest::newRow("disconnecting") << "disconnecting" << false << VpnStage::Disconnecting
                                       << VpnStage::Disconnecting;
        QTest::newRow("disconnected") << "disconnected" << false << VpnStage::Disconnected << VpnStage::Disconnected;
        QTest::newRow("waitingConnection")
            << "waitingConnection" << false << VpnStage::WaitingConnection << VpnStage::WaitingConnection;
        QTest::newRow("authenticating") << "authenticating" << false << VpnStage::Authenticating
                                        << VpnStage::Authenticating;
        // The controller's word is "reconnect", not the enum's Reconnecting. The row for
        // "reconnecting" further down shows that the longer form is treated as an unknown name.
        QTest::newRow("reconnect") << "reconnect" << false << VpnStage::Reconnecting << VpnStage::Reconnecting;
        QTest::newRow("noConnection") << "noConnection" << false << VpnStage::Disconnected << VpnStage::Disconnected;
        QTest::newRow("preparing") << "preparing" << false << VpnStage::Preparing << VpnStage::Preparing;
        QTest::newRow("denied") << "denied" << false << VpnStage::Disconnected << VpnStage::Denied;
        QTest::newRow("exiting") << "exiting" << false << VpnStage::Exiting << VpnStage::Exiting;
        // A name outside the table falls back to Disconnected on both routes, so an unknown word
        // from the controller never shows as a working tunnel.
        QTest::newRow("undocumented") << "warpSpeed" << false << VpnStage::Disconnected << VpnStage::Disconnected;
        QTest::newRow("our own name reconnecting")
            << "reconnecting" << false << VpnStage::Disconnected << VpnStage::Disconnected;
        // A tunnel down while traffic stays blocked (it failed, or the controller kept the
        // blocking of a run that crashed); one up or on its way is named as it is.
        QTest::newRow("down, blocking") << "disconnected" << true << VpnStage::Blocked << VpnStage::Blocked;
        QTest::newRow("gave up, blocking") << "noConnection" << true << VpnStage::Blocked << VpnStage::Blocked;
        // Blocking changes only a result that would otherwise be Disconnected. "disconnected" with
        // blocking gives Blocked, while "connecting" with blocking stays Connecting.
        QTest::newRow("connecting, blocking") << "connecting" << true << VpnStage::Connecting << VpnStage::Connecting;
        QTest::newRow("connected, blocking") << "connected" << true << VpnStage::Connected << VpnStage::Connected;
        QTest::newRow("reconnect, blocking") << "reconnect" << true << VpnStage::Reconnecting << VpnStage::Reconnecting;
        // The same rule applied to each column: the event would read Disconnected, so blocking
        // turns it into Blocked, while the query reads Denied and keeps it.
        QTest::newRow("denied, blocking") << "denied" << true << VpnStage::Blocked << VpnStage::Denied;
        QTest::newRow("case matters") << "Connected" << false << VpnStage::Disconnected << VpnStage::Disconnected;
    }
    void stageNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, blocking);
        QFETCH(VpnStage, fromEvent);
        QFETCH(VpnStage, fromQuery);
        FakeTunnelController controller;
        auto engine = engineFor(controller);
        waitSubscribed(*engine);
        QSignalSpy events(engine.get(), &VpnEngine::stageChanged);
        // Sending the event also sets the stage the controller reports from then on. That is why
        // the query below can expect the same name and blocking without a call to setStageName.
        controller.sendStage(name, blocking);
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
        QCOMPARE(events.at(0).at(0).value<VpnStage>(), fromEvent);
        QCOMPARE(runTask(engine->stage()), fromQuery);
        // isConnected must agree with the query's reading of the name, so it is true only in the
        // rows where that reading is Connected, with or without blocking.
        QCOMPARE(runTask(engine->isConnected()), fromQuery == VpnStage::Connected);
    }

    // Whatever goes wrong, a stage query ends within the time limit as "disconnected".
    void stageWithoutAnswer_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("running");
        QTest::newRow("silent") << Behaviour::silent() << true;
        QTest::newRow("garbage") << Behaviour::garbage() << true;
        QTest::newRow("connection dropped") << Behaviour::drop() << true;
        QTest::newRow("refused") << Behaviour::refuse("busy") << true;
        // 2000 ms is past both the 300 ms limit and the 1500 ms checked at the end, so an engine
        // that waited for this answer would fail on time as well as on the stage.
        QTest::newRow("answer too late") << Behaviour::answer(2000) << true;
        QTest::newRow("no controller") << Behaviour::answer() << false;
    }
    void stageWithoutAnswer()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, running);
        FakeTunnelController controller;
        // The controller's real stage is set to something other than the expected result. If an
        // answer got through after all, the query would say Connected and the comparison would
        // fail, instead of passing by chance.
        controller.setStageName(QStringLiteral("connected"));
        controller.script(QStringLiteral("stage"), behaviour);
        if (!running)
            controller.shutDown();
        auto engine = engineFor(controller);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(runTask(engine->stage()), VpnStage::Disconnected);
        // Generous compared with the 300 ms limit, to allow for a slow machine, yet still below
        // the 2000 ms of the late answer.
        QVERIFY(elapsed.elapsed() < 1500);
    }

    // Here the controller does answer, but its stage name is null. The query ends as Disconnected,
    // the same as when no answer comes.
    void stageAnswerWithoutName()
    {
        FakeTunnelController controller;
        controller.setStageName(QString());
        auto engine = engineFor(controller);
        QCOMPARE(runTask(engine->stage()), VpnStage::Disconnected);
    }

    void requestsAsSent()
    {
        FakeTunnelController controller;
        auto engine = engineFor(controller, QStringLiteral("app.tessaro.desktop"));
        runTask(engine->initialize());
        // last() gives the most recent request with that operation as the controller received it,
        // so the checks below are on the JSON sent and not on the engine's own state.
        const QJsonObject init = controller.last(QStringLiteral("initialize"));
        QCOMPARE(init.value("name").toString(), QStringLiteral("tessaro"));
        QCOMPARE(init.value("description").toString(), QStringLiteral("tessaro"));

        const QString config = QStringLiteral("[Interface]\nPrivateKey = x\n\n[Peer]\nEndpoint = 10.0.0.1:51820\n");
        runTask(engine->connect(config, QStringLiteral("10.0.0.1:51820"), false));
        const QJsonObject start = controller.last(QStringLiteral("start"));
        QCOMPARE(start.value("serverAddress").toString(), QStringLiteral("10.0.0.1:51820"));
        QCOMPARE(start.value("wgQuickConfig").toString(), config);
        QCOMPARE(start.value("providerBundleIdentifier").toString(),
                 QStringLiteral("app.tessaro.desktop.VPNExtension"));
        // Compared as a QJsonValue and not through toBool(), which would also give false for a
        // field that is absent or of another type. The field has to be present and be a real
        // boolean.
        QCOMPARE(start.value("allowLan"), QJsonValue(false));
        QVERIFY(start.value("id").isDouble());
        // Each request needs its own id, since the answer is matched to its request by that
        // number.
        QVERIFY(start.value("id") != init.value("id"));

        // A second start with the other value shows that allowLan follows the argument. last() now
        // returns this newer request.
        runTask(engine->connect(config, QStringLiteral("10.0.0.1:51820"), true));
        QCOMPARE(controller.last(QStringLiteral("start")).value("allowLan"), QJsonValue(true));
    }

    // The lockdown as sent and as answered, read back from the stage answer.
    void lockdown_data()
    {
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("allowLan");
        // The columns are the lockdown before the change, the state asked for and the local
        // network option. The last row turns on a lockdown that is already on, so that only
        // allowLan is new.
        QTest::newRow("on") << false << true << false;
        QTest::newRow("on with the local network") << false << true << true;
        QTest::newRow("off") << true << false << false;
        QTest::newRow("on again, local network now allowed") << true << true << true;
    }
    void lockdown()
    {
        QFETCH(bool, from);
        QFETCH(bool, enabled);
        QFETCH(bool, allowLan);
        FakeTunnelController controller;
        controller.setLockdown(from);
        auto engine = engineFor(controller);
        // Reading the starting state first shows that the engine takes it from the controller: in
        // the "off" row it must say true before anything was requested.
        QCOMPARE(runTask(engine->lockdown()), from);
        QCOMPARE(runTask(engine->setLockdown(enabled, allowLan)), enabled);
        const QJsonObject sent = controller.last(QStringLiteral("setLockdown"));
        QCOMPARE(sent.value("enabled"), QJsonValue(enabled));
        QCOMPARE(sent.value("allowLan"), QJsonValue(allowLan));
        // A fresh read, apart from the answer to the change. It shows that the controller now
        // holds the new state and that the engine did not merely hand back its own argument.
        QCOMPARE(runTask(engine->lockdown()), enabled);
    }

    // An answer that does not say whether lockdown is on is no answer to show.
    void lockdownAnswerWithoutState()
    {
        // A bare socket server stands in for the usual fake controller, because this test needs an
        // answer with "ok" and "blocking" but no "lockdown" field.
        QLocalServer server;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tunneld.sock"));
        QVERIFY(server.listen(path));
        // Every connection is served in the same way whatever operation it asks for, so the change
        // and the later read both get the answer without the lockdown field.
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
            QLocalSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
                // The id is copied from the request so that the client accepts this as its answer,
                // and the newline ends the message, as the protocol is one JSON object per line.
                // Without either, the test would risk meeting NoAnswer instead of Malformed.
                socket->write(QJsonDocument(QJsonObject{{"id", request.value("id")}, {"ok", true}, {"blocking", true}})
                                  .toJson(QJsonDocument::Compact)
                              + '\n');
            });
        });
        WireGuardEngine engine(TunnelControllerClient(path, requestLimit), std::nullopt, 20ms);
        // The change is strict where the read below is lenient. After a change the caller must
        // know the resulting state, so a missing field is an error; in a plain read the same gap
        // counts as lockdown off.
        const auto failure = failureOf(engine.setLockdown(true, false));
        QVERIFY(failure);
        QCOMPARE(int(failure->reason()), int(TunnelControllerError::Reason::Malformed));
        // A controller from before the lockdown has none.
        QCOMPARE(runTask(engine.lockdown()), false);
    }

    void extensionBundleId_data()
    {
        QTest::addColumn<std::optional<QString>>("package");
        QTest::addColumn<QString>("expected");
        QTest::newRow("package name") << std::optional<QString>("com.example.tessaro")
                                      << "com.example.tessaro.VPNExtension";
        // Without a package name the engine uses app.tessaro.desktop as the prefix and adds
        // .VPNExtension to it, as it does to a given name.
        QTest::newRow("no package information") << std::optional<QString>() << "app.tessaro.desktop.VPNExtension";
        QTest::newRow("empty package name") << std::optional<QString>("") << "app.tessaro.desktop.VPNExtension";
    }
    void extensionBundleId()
    {
        QFETCH(std::optional<QString>, package);
        QFETCH(QString, expected);
        FakeTunnelController controller;
        // The column is passed on even when it is nullopt, which replaces engineFor's default
        // package. The id is computed without a request, so nothing is awaited.
        QCOMPARE(engineFor(controller, package)->extensionBundleId(), expected);
    }

    // initialize, connect and the lockdown's read and change report every kind of trouble
    // as an error of the call.
    void requestFailures_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("running");
        // The reason is carried as an int, which needs no metatype declaration and is printed as a
        // number when a comparison fails.
        QTest::addColumn<int>("reason");
        using R = TunnelControllerError::Reason;
        // Four operations with five kinds of trouble each make 20 rows. The names are those used
        // on the wire, because script() picks the request to spoil by them.
        for (const QString& op : {QStringLiteral("initialize"), QStringLiteral("start"), QStringLiteral("stage"),
                                  QStringLiteral("setLockdown")}) {
            // Kept in a variable because the %s formats below read its bytes through constData(),
            // which stay valid only as long as the array lives.
            const QByteArray o = op.toLatin1();
            QTest::addRow("%s refused", o.constData())
                << op << Behaviour::refuse("bad config") << true << int(R::Refused);
            // A silent controller and a dropped connection both count as NoAnswer, as in either
            // case a controller was there but no reply came. Unreachable is for a socket that
            // nobody listens on.
            QTest::addRow("%s silent", o.constData()) << op << Behaviour::silent() << true << int(R::NoAnswer);
            QTest::addRow("%s garbage", o.constData()) << op << Behaviour::garbage() << true << int(R::Malformed);
            QTest::addRow("%s dropped", o.constData()) << op << Behaviour::drop() << true << int(R::NoAnswer);
            QTest::addRow("%s no controller", o.constData())
                << op << Behaviour::answer() << false << int(R::Unreachable);
        }
    }
    void requestFailures()
    {
        QFETCH(QString, op);
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, running);
        QFETCH(int, reason);
        FakeTunnelController controller;
        controller.script(op, behaviour);
        if (!running)
            controller.shutDown();
        auto engine = engineFor(controller);
        // Picks the engine call that sends the scripted operation. "stage" is tested through
        // lockdown(), which reads the stage answer and lets its errors out, whereas stage() would
        // turn the same trouble into Disconnected. "start" is what remains and goes through
        // connect().
        const auto failure = op == QLatin1String("initialize") ? failureOf(engine->initialize())
            : op == QLatin1String("stage")                     ? failureOf(engine->lockdown())
            : op == QLatin1String("setLockdown")
            ? failureOf(engine->setLockdown(true, true))
            : failureOf(engine->connect(QStringLiteral("[Interface]"), QStringLiteral("1.2.3.4:51820"), false));
        QVERIFY(failure);
        QCOMPARE(int(failure->reason()), reason);
        // Never the configuration in an error text.
        QVERIFY(!QString::fromStdString(failure->what()).contains(QLatin1String("[Interface]")));
    }

    void disconnectNeverFails_data()
    {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("running");
        QTest::newRow("stopped") << Behaviour::answer() << true;
        // A refused stop means there was nothing to take down, which is the state the caller
        // wanted. It is logged as a warning and not thrown.
        QTest::newRow("no tunnel was up") << Behaviour::refuse("no tunnel") << true;
        QTest::newRow("silent") << Behaviour::silent() << true;
        QTest::newRow("no controller") << Behaviour::answer() << false;
    }
    void disconnectNeverFails()
    {
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, running);
        FakeTunnelController controller;
        controller.script(QStringLiteral("stop"), behaviour);
        if (!running)
            controller.shutDown();
        auto engine = engineFor(controller);
        // ignoreMessage also demands the message: the test fails if the warning never appears. It
        // is therefore set up before the call, and only for the row in which a refusal arrives.
        if (behaviour.kind == Behaviour::Kind::Refuse)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^VPN: stop failed \\(tunnel probably already down\\)"));
        runTask(engine->disconnect());
        // The request must really have gone out even when it was refused or never answered. Only
        // with the controller shut down does it count none.
        QCOMPARE(controller.count(QStringLiteral("stop")), running ? 1 : 0);
    }

    // Stage events keep flowing while a start request waits for its answer, in order.
    void eventsArriveWhileStartWaits()
    {
        FakeTunnelController controller;
        // Half of the 300 ms limit: long enough for both events to arrive before the answer, short
        // enough for the start to succeed.
        controller.script(QStringLiteral("start"), Behaviour::answer(150));
        auto engine = engineFor(controller);
        waitSubscribed(*engine);
        QSignalSpy events(engine.get(), &VpnEngine::stageChanged);
        // The events are sent the moment the start request comes in, so they go out while its
        // answer is still held back.
        QObject::connect(&controller, &FakeTunnelController::requestReceived, &controller, [&](const QJsonObject& r) {
            if (r.value("op") == QLatin1String("start")) {
                controller.sendStage(QStringLiteral("connecting"));
                controller.sendStage(QStringLiteral("connected"));
            }
        });
        runTask(engine->connect(QStringLiteral("[Interface]"), QStringLiteral("1.2.3.4:51820"), false));
        // A plain QCOMPARE without waiting is the point here. Both events must already be
        // delivered when connect() ends; a waiting check would also pass if they had been held
        // until after the answer.
        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).value<VpnStage>(), VpnStage::Connecting);
        QCOMPARE(events.at(1).at(0).value<VpnStage>(), VpnStage::Connected);
    }

    // A controller that goes away and comes back gets a new subscription, and the stage
    // that changed meanwhile is read again (reported apart from the events).
    void subscriptionComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("controller restarted") << "restart";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("garbage line") << "garbage";
        QTest::newRow("overlong line") << "overlong";
    }
    void subscriptionComesBack()
    {
        QFETCH(QString, how);
        FakeTunnelController controller;
        auto engine = engineFor(controller);
        waitSubscribed(*engine);
        QSignalSpy events(engine.get(), &VpnEngine::stageChanged);
        // Two signals keep the sources apart: stageChanged carries events, stageRead the stage
        // queried after a new subscription.
        QSignalSpy reread(engine.get(), &VpnEngine::stageRead);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VPN: stage events unavailable"));
        if (how == QLatin1String("restart")) {
            controller.shutDown();
            // Waits until the engine has noticed the loss before the controller listens again.
            // Both steps would otherwise run together, and the test would not be sure to cover the
            // gap between them.
            QTRY_VERIFY_WITH_TIMEOUT(!engine->isSubscribed(), 5000);
            controller.setStageName(QStringLiteral("connected"));
            QVERIFY(controller.listen());
        } else if (how == QLatin1String("drop")) {
            // The name is set before the connection is cut, because the engine may subscribe and
            // read the stage again as soon as its 20 ms are over.
            controller.setStageName(QStringLiteral("connected"));
            controller.dropSubscribers();
        } else if (how == QLatin1String("garbage")) {
            controller.setStageName(QStringLiteral("connected"));
            // The newline completes the line, so the engine gets a whole message that is not valid
            // JSON. It must give up that subscription and make another, not skip the line.
            controller.sendToSubscribers("{\"event\":\n");
        } else {
            controller.setStageName(QStringLiteral("connected"));
            // There is no newline, so the line never ends. Its length alone, 10 bytes past the
            // maximum, must make the engine give up the connection.
            controller.sendToSubscribers(QByteArray(ControllerLine::maxLength + 10, 'x'));
        }
        // The first subscription was counted by waitSubscribed's success above, so a count of 2
        // means exactly one new one.
        QTRY_COMPARE_WITH_TIMEOUT(controller.count(QStringLiteral("subscribe")), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(reread.count(), 1, 5000);
        QCOMPARE(reread.at(0).at(0).value<VpnStage>(), VpnStage::Connected);
        controller.sendStage(QStringLiteral("disconnecting"));
        // The count reaching 1 here also shows that the stage read after the return did not come
        // through stageChanged, which would have made it 2. The event travels over the new
        // subscription.
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
        QCOMPARE(events.at(0).at(0).value<VpnStage>(), VpnStage::Disconnecting);
    }

    // Started before the controller: the subscription is made once it appears.
    void subscriptionWaitsForController()
    {
        FakeTunnelController controller;
        controller.shutDown();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VPN: stage events unavailable"));
        auto engine = engineFor(controller);
        // The first attempt found no socket: only a retry can subscribe from here.
        QVERIFY(!engine->isSubscribed());
        // Listening starts again on the same socket path, the one the engine was given while
        // nobody was there.
        QVERIFY(controller.listen());
        waitSubscribed(*engine);
        QSignalSpy events(engine.get(), &VpnEngine::stageChanged);
        controller.sendStage(QStringLiteral("connecting"));
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
    }

    // The controller refusing this user answers a stage query as the "denied" stage, as
    // the stage table reads that name from a query.
    void refusalReadsAsDenied()
    {
        FakeTunnelController controller;
        controller.setDenyAll(true);
        auto engine = engineFor(controller);
        // Only a refusal for lack of permission reads this way. One with another text, such as
        // "busy" in stageWithoutAnswer, reads as Disconnected.
        QCOMPARE(runTask(engine->stage()), VpnStage::Denied);
        QVERIFY(!runTask(engine->isConnected()));
    }

    // Losing the controller is reported once; when it is back, its stage is read again
    // and reported by the query's table.
    void lossAndReturn()
    {
        FakeTunnelController controller;
        auto engine = engineFor(controller);
        waitSubscribed(*engine);
        QSignalSpy lost(engine.get(), &VpnEngine::controllerLost);
        QSignalSpy events(engine.get(), &VpnEngine::stageRead);
        controller.shutDown();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
        controller.setStageName("connected");
        QVERIFY(controller.listen());
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 5000);
        QCOMPARE(events.first().at(0).value<VpnStage>(), VpnStage::Connected);
        // Retries run every 20 ms while the controller is away, and each may fail. The count is
        // checked again at the end to show that neither those failures nor the return reported
        // another loss.
        QCOMPARE(lost.count(), 1);
    }

    void permission_data()
    {
        QTest::addColumn<bool>("deny");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("granted");
        QTest::newRow("accepted") << false << true << true;
        QTest::newRow("denied") << true << true << false;
        // Unknown: the engine reports the missing controller itself.
        QTest::newRow("no controller") << false << false << true;
    }
    void permission()
    {
        QFETCH(bool, deny);
        QFETCH(bool, running);
        QFETCH(bool, granted);
        FakeTunnelController controller;
        controller.setDenyAll(deny);
        if (!running)
            controller.shutDown();
        // The client is set through a static call and not held by an object of this test, so it
        // stays in place afterwards. Each row has to set its own before asking.
        VpnPermission::useController(TunnelControllerClient(controller.socketPath(), requestLimit));
        QCOMPARE(runTask(VpnPermission::granted()), granted);
        QCOMPARE(runTask(VpnPermission::request()), granted);
    }

    void controllerLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        // Holds the stage name for an event and the error text for the other kinds, empty where
        // the line gives none.
        QTest::addColumn<QString>("detail");
        using K = ControllerLine::Kind;
        QTest::newRow("answer") << QByteArray(R"({"id":3,"ok":true})") << int(K::Reply) << "";
        QTest::newRow("refusal") << QByteArray(R"({"id":3,"ok":false,"error":"denied"})") << int(K::Reply) << "denied";
        QTest::newRow("event") << QByteArray(R"({"event":"stage","stage":"connected"})") << int(K::StageEvent)
                               << "connected";
        // An unusable "blocking" does not spoil the event, since the stage is still readable. A
        // stage that is not text, as in the next row, makes the whole line invalid.
        QTest::newRow("event, blocking not boolean")
            << QByteArray(R"({"event":"stage","stage":"x","blocking":"yes"})") << int(K::StageEvent) << "x";
        QTest::newRow("event stage not text") << QByteArray(R"({"event":"stage","stage":5})") << int(K::Invalid) << "";
        QTest::newRow("other event") << QByteArray(R"({"event":"stats","stage":"x"})") << int(K::Invalid) << "";
        // "ok" must be a real boolean. The text "true" is not taken for success, and the line is
        // invalid.
        QTest::newRow("ok not boolean") << QByteArray(R"({"id":3,"ok":"true"})") << int(K::Invalid) << "";
        QTest::newRow("array") << QByteArray("[1,2]") << int(K::Invalid) << "";
        QTest::newRow("not json") << QByteArray("hello") << int(K::Invalid) << "";
        QTest::newRow("empty") << QByteArray() << int(K::Invalid) << "";
        // An error that is not text is dropped and the line still counts as a reply, even without
        // an id.
        QTest::newRow("error not text") << QByteArray(R"({"ok":false,"error":{}})") << int(K::Reply) << "";
    }
    void controllerLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        const ControllerLine parsed = ControllerLine::parse(line);
        QCOMPARE(int(parsed.kind), kind);
        QCOMPARE(parsed.kind == ControllerLine::Kind::StageEvent ? parsed.stage : parsed.error, detail);
    }

    // The blocking a screen must tell of: not the lockdown the user turned on.
    void unwantedBlocking_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("unwanted");
        // Blocking is unwanted when "blocking" is true and "lockdown" is not. A missing lockdown
        // field counts as off, so this first row is unwanted just like the one that says false.
        QTest::newRow("blocking") << QByteArray(R"({"blocking":true})") << true;
        QTest::newRow("blocking, lockdown off") << QByteArray(R"({"blocking":true,"lockdown":false})") << true;
        QTest::newRow("lockdown's blocking") << QByteArray(R"({"blocking":true,"lockdown":true})") << false;
        QTest::newRow("not blocking") << QByteArray(R"({"blocking":false})") << false;
        QTest::newRow("absent") << QByteArray("{}") << false;
        QTest::newRow("not a boolean") << QByteArray(R"({"blocking":"true"})") << false;
    }
    void unwantedBlocking()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, unwanted);
        QJsonObject object = QJsonDocument::fromJson(fields).object();
        QCOMPARE(ControllerLine::unwantedBlocking(object), unwanted);
        // The same fields are now made into a stage event, to show that parse() applies the same
        // rule. With blocking and lockdown both true, the parsed `blocking` is false although the
        // line says true.
        object.insert("event", "stage");
        object.insert("stage", "disconnected");
        QCOMPARE(ControllerLine::parse(QJsonDocument(object).toJson(QJsonDocument::Compact)).blocking, unwanted);
    }
};

// Starts the tests under a QCoreApplication, which gives the sockets and timers their event loop
// without needing a display. The moc include has to follow because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestWireGuardEngine)
#include "tst_wireguard_engine.moc"
