// The whole connection with the three real programs: the client's VPN service (over
// WireGuardEngine and the controller socket, TunnelApi over ApiClient) drives
// tessaro-tunneld in a client namespace and provisions at tessaro-devpanel, which runs
// beside a real WireGuard exit device in an exit namespace. Traffic crosses the tunnel,
// both ends count it, and a disconnect leaves the client namespace as it was and the
// exit without the peer. A controller that crashes with the tunnel up and a client that
// restarts with it up are followed too. Needs root, network namespaces, /dev/net/tun,
// wireguard-go and setpriv; ends with 77 (skipped) without them.
#include "config/service_locator.h"
#include "core/app/app_services.h"
#include "core/network/api_client.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/device/device_info_service.h"
#include "core/services/device/device_stats.h"
#include "core/services/device/linux_device_stats_channel.h"
#include "core/services/vpn/tunnel_api.h"
#include "core/services/vpn/vpn_connection_exception.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/services/vpn/vpn_service.h"
#include "core/services/vpn/wireguard_engine.h"
#include "features/servers/data/datasources/servers_remote_datasource_impl.h"
#include "support/devpanel/panel_process.h"
#include "support/network/command_run.h"
#include "support/network/vpn_test_network.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/tunneld/tunneld_process.h"
#include "tessaro/clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

using namespace std::chrono_literals;

namespace {
// What the client's own categories wrote: every line, to look for secrets, and the
// warnings, to tell a quiet run from one that only looked right.
QString clientLog;
QStringList clientWarnings;
QtMessageHandler previousHandler = nullptr;

void recordClientLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("tessaro."))) {
        clientLog += message + '\n';
        if (type != QtDebugMsg && type != QtInfoMsg)
            clientWarnings << message;
    }
    previousHandler(type, context, message);
}
} // namespace

class TestVpnEndToEnd : public QObject {
    Q_OBJECT
public:
    explicit TestVpnEndToEnd(VpnTestNetwork& network) : _network(network) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void connectCarryTrafficAndDisconnect();
    void controllerCrashWhileConnected();
    void deviceLostIsBlockedUntilQuit();
    void switchingLocationsLeaksNothing();
    void clientRestartAdoptsTheTunnel();
    void controllerAwayWhileConnected();
    void handshakeNeverCompletes();
    void quitWhileConnecting();

private:
    void startClientVpn();
    TunnelSession connectAndWait();
    void disconnectAndExpectClean(const QString& before);
    void expectProbesLeaveOutside();

    VpnTestNetwork& _network;
    AppServices _services;
    std::unique_ptr<PanelProcess> _panel;
    std::unique_ptr<TunneldProcess> _tunneld;
    std::unique_ptr<TempStore> _store;
    std::unique_ptr<DeviceStats> _stats;
    std::unique_ptr<VpnService> _service;
    VpnServerEntity _server;
    VpnStatus _lastStatus;
    QList<VpnStage> _stages;
};

void TestVpnEndToEnd::initTestCase()
{
    const QString email = QStringLiteral("e2e@tessaro.test");
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    _panel = std::make_unique<PanelProcess>(
        QStringList{"--listen", "0.0.0.0:0", "--exit-interface", _network.exitDevice(), "--exit-endpoint",
                    _network.exitEndpoint(), "--address-pool", VpnTestNetwork::addressPool(), "--demo-account",
                    email + ':' + password},
        _network.inExitArgv({}));
    QVERIFY2(_panel->started(), qPrintable(_panel->failure()));

    _tunneld = std::make_unique<TunneldProcess>(_network.inClientArgv({}));
    QString failure;
    QVERIFY2(_tunneld->start(&failure), qPrintable(failure));

    // The client as at start-up: store, API client with its interceptors, device identity,
    // the account signed in through the client's own sign-in.
    _store = std::make_unique<TempStore>();
    initServiceLocator();
    ApiClient::Settings settings;
    QUrl api = _panel->api();
    api.setHost(_network.exitAddressFromHost());
    settings.baseUrl = api;
    settings.receiveTimeout = 10s;
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings));
    runTask(DeviceInfoService::instance().initialize(), 10000);
    const AuthResult login = runTask(AuthService::instance().login(email, password), 20000);
    QVERIFY2(login.ok, qPrintable(login.message.value_or(login.code)));

    const Result<QList<VpnServerEntity>> catalogue = runTask(ServersRemoteDatasourceImpl().getVpnServers(), 20000);
    QVERIFY2(catalogue.isOk(), qPrintable(catalogue.isOk() ? QString() : catalogue.failure().describe()));
    for (const VpnServerEntity& server : catalogue.value())
        if (server.protocols().contains(QStringLiteral("wireguard")) && _server.id().isEmpty())
            _server = server;
    QVERIFY2(!_server.id().isEmpty(), "no WireGuard server in the catalogue");

    startClientVpn();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(_service->currentStage(), VpnStage::Disconnected);
}

void TestVpnEndToEnd::startClientVpn()
{
    _service.reset();
    _lastStatus = VpnStatus();
    // Short clocks: a status every 200 ms, a heartbeat every 500 ms.
    const TunnelControllerClient controller(_tunneld->socketPath(), 5s);
    VpnPermission::useController(controller);
    _stats = std::make_unique<DeviceStats>(std::make_unique<LinuxDeviceStatsChannel>(controller));
    auto engine = std::make_unique<WireGuardEngine>(controller, QStringLiteral("app.tessaro.e2e"), 200ms);
    auto* wireGuard = engine.get();
    _service = std::make_unique<VpnService>(std::move(engine), TunnelApi::instance(), *_stats, Clock::system(),
                                            VpnService::Timings{20s, 200ms, 500ms});
    connect(_service.get(), &VpnService::stageChanged, this, [this](VpnStage stage) { _stages << stage; });
    connect(_service.get(), &VpnService::statusChanged, this,
            [this](const VpnStatus& status) { _lastStatus = status; });
    // As at start-up: a tunnel already up is adopted here.
    runTask(_service->initialize(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(wireGuard->isSubscribed(), 10000);
}

void TestVpnEndToEnd::cleanupTestCase()
{
    _service.reset();
    _stats.reset();
    VpnPermission::useController(TunnelControllerClient());
    sl.reset();
    _store.reset();
    _tunneld.reset();
    _panel.reset();
}

void TestVpnEndToEnd::cleanup()
{
    // A case that failed half-way leaves no tunnel to the next one.
    if (!QTest::currentTestFailed() || !_service || _service->currentStage() == VpnStage::Disconnected)
        return;
    try {
        runTask(_service->disconnect(), 20000);
    } catch (const std::exception& error) {
        qWarning("disconnect after a failed case: %s", error.what());
    }
}

TunnelSession TestVpnEndToEnd::connectAndWait()
{
    _stages.clear();
    const TunnelSession session = runTask(_service->connect(_server), 40000);
    // Connected follows the first handshake with the exit.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Connected, 30000); }();
    return session;
}

void TestVpnEndToEnd::disconnectAndExpectClean(const QString& before)
{
    runTask(_service->disconnect(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Disconnected, 10000);
    QVERIFY(!_lastStatus.startedAt());
    QCOMPARE(_network.exitPeerAddresses(), QString());
    QCOMPARE(_network.clientSnapshot(), before);
    QVERIFY(!QFile::exists(_tunneld->journalPath()));
}

void TestVpnEndToEnd::connectCarryTrafficAndDisconnect()
{
    const QString before = _network.clientSnapshot();
    clientWarnings.clear();

    const TunnelSession session = connectAndWait();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(session.server.id(), _server.id());
    QCOMPARE(session.endpoint, _network.exitEndpoint());
    QCOMPARE(
        _stages,
        (QList<VpnStage>{VpnStage::WaitingConnection, VpnStage::Preparing, VpnStage::Connecting, VpnStage::Connected}));
    const QString tunnelAddress = wgQuickValue(session.config, QStringLiteral("Address"));
    QCOMPARE(_network.exitPeerAddresses(), tunnelAddress);

    // The first figures come with the first tick after the handshake.
    QTRY_VERIFY_WITH_TIMEOUT(_lastStatus.rxBytes().has_value() && _lastStatus.txBytes().has_value(), 5000);
    const qint64 rxBefore = *_lastStatus.rxBytes();
    const qint64 txBefore = *_lastStatus.txBytes();
    const TunnelTransfer exitBefore = runTask(TunnelApi::instance().heartbeat(), 10000);

    // Three echoes of 1000 bytes each way, through the tunnel to the exit's own address.
    const auto ping = _network.inClient(
        {"ping", "-c", "3", "-i", "0.2", "-W", "2", "-s", "1000", VpnTestNetwork::exitTunnelAddress()});
    QVERIFY2(ping.code == 0, qPrintable(ping.output));
    QTRY_VERIFY_WITH_TIMEOUT(_lastStatus.rxBytes().value_or(0) >= rxBefore + 3000
                                 && _lastStatus.txBytes().value_or(0) >= txBefore + 3000,
                             5000);
    QVERIFY(_lastStatus.startedAt().has_value());

    // The panel reads the exit's counters of the peer at each heartbeat.
    const TunnelTransfer exitAfter = runTask(TunnelApi::instance().heartbeat(), 10000);
    QVERIFY2(exitAfter.rxBytes >= exitBefore.rxBytes + 3000 && exitAfter.txBytes >= exitBefore.txBytes + 3000,
             qPrintable(QStringLiteral("exit counters %1/%2 -> %3/%4")
                            .arg(exitBefore.rxBytes)
                            .arg(exitBefore.txBytes)
                            .arg(exitAfter.rxBytes)
                            .arg(exitAfter.txBytes)));

    disconnectAndExpectClean(before);
    // Statuses, heartbeats and the release all went through without a complaint.
    QVERIFY2(clientWarnings.isEmpty(), qPrintable(clientWarnings.join('\n')));
    // The tunnel's private key and the session token appear in no log line.
    const QString privateKey = wgQuickValue(session.config, QStringLiteral("PrivateKey"));
    QVERIFY(!privateKey.isEmpty());
    QVERIFY(!_tunneld->log().contains(privateKey));
    QVERIFY(!_panel->log().contains(privateKey));
    QVERIFY(!clientLog.contains(privateKey));
    QVERIFY(!clientLog.contains(SessionStore::instance().token().value_or(QStringLiteral("(no token)"))));
}

void TestVpnEndToEnd::controllerCrashWhileConnected()
{
    const QString before = _network.clientSnapshot();
    connectAndWait();
    if (QTest::currentTestFailed())
        return;

    // The controller dies with the tunnel up; its next run undoes what the journal lists
    // but keeps traffic outside blocked, and the client, subscribed again, shows that.
    _tunneld->kill();
    QString failure;
    QVERIFY2(_tunneld->start(&failure), qPrintable(failure));
    QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Blocked, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_lastStatus.startedAt(), 2000);
    QCOMPARE(_network.clientSnapshot(), before);
    QVERIFY(_network.clientBlocked());

    // Reconnecting works at once, and its tunnel replaces the abandoned one at the exit.
    const TunnelSession session = connectAndWait();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(_network.exitPeerAddresses(), wgQuickValue(session.config, QStringLiteral("Address")));
    const auto ping = _network.inClient({"ping", "-c", "1", "-W", "2", VpnTestNetwork::exitTunnelAddress()});
    QVERIFY2(ping.code == 0, qPrintable(ping.output));
    disconnectAndExpectClean(before);
}

// Probes from the client namespace to the exit's address towards the internet, which the
// client's default route reaches through the exit's link, arrive there in clear: the
// positive control of the cases that count what leaves outside the tunnel.
void TestVpnEndToEnd::expectProbesLeaveOutside()
{
    QVERIFY(_network.countCleartext(true));
    const auto ping =
        _network.inClient({"ping", "-n", "-c", "2", "-i", "0.2", "-W", "2", VpnTestNetwork::exitPublicAddress()});
    QVERIFY2(ping.code == 0, qPrintable(ping.output));
    QVERIFY(_network.cleartextPackets() >= 2);
    QVERIFY(_network.countCleartext(false));
}

void TestVpnEndToEnd::deviceLostIsBlockedUntilQuit()
{
    const QString before = _network.clientSnapshot();
    expectProbesLeaveOutside();
    connectAndWait();
    if (QTest::currentTestFailed())
        return;

    // The tunnel's device goes away under the controller: it keeps everything outside the
    // tunnel blocked, and the client says so instead of "not connected".
    QVERIFY(_network.countCleartext(true));
    QCOMPARE(_network.inClient({"ip", "link", "del", QString::fromLatin1(WireGuardEngine::serviceName)}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Blocked, 10000);
    QVERIFY(!_service->sessionClocksRunning());
    QVERIFY(_network.clientBlocked());
    const auto blocked =
        _network.inClient({"ping", "-n", "-c", "2", "-i", "0.2", "-W", "1", VpnTestNetwork::exitPublicAddress()});
    QVERIFY(blocked.code != 0);
    QCOMPARE(_network.cleartextPackets(), 0);
    QVERIFY(_network.countCleartext(false));
    // The tunnel is gone, so the API lets go of it.
    QTRY_COMPARE_WITH_TIMEOUT(_network.exitPeerAddresses(), QString(), 10000);

    // Quit as the window service does it: the blocking counts as a tunnel to stop, and the
    // stop lifts it.
    QVERIFY(runTask(_service->hasTunnel(), 10000));
    runTask(_service->disconnect(), 20000);
    QCOMPARE(_service->currentStage(), VpnStage::Disconnected);
    QVERIFY(!_network.clientBlocked());
    QCOMPARE(_network.clientSnapshot(), before);
    expectProbesLeaveOutside();
}

// Another location while connected: the new tunnel replaces the old one in place, and
// probes sent all along never leave outside the tunnel.
void TestVpnEndToEnd::switchingLocationsLeaksNothing()
{
    const QString before = _network.clientSnapshot();
    expectProbesLeaveOutside();
    const TunnelSession first = connectAndWait();
    if (QTest::currentTestFailed())
        return;
    const Result<QList<VpnServerEntity>> catalogue = runTask(ServersRemoteDatasourceImpl().getVpnServers(), 20000);
    QVERIFY(catalogue.isOk());
    std::optional<VpnServerEntity> other;
    for (const VpnServerEntity& server : catalogue.value())
        if (server.protocols().contains(QStringLiteral("wireguard")) && server.id() != _server.id() && !other)
            other = server;
    QVERIFY(other);

    QVERIFY(_network.countCleartext(true));
    QProcess probes;
    const QStringList argv =
        _network.inClientArgv({"ping", "-n", "-i", "0.02", "-W", "1", VpnTestNetwork::exitPublicAddress()});
    probes.start(argv.first(), argv.mid(1));
    QVERIFY(probes.waitForStarted());
    _stages.clear();
    const TunnelSession second = runTask(_service->connect(*other), 40000);
    QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Connected, 30000);
    // The new tunnel carries them.
    const auto through =
        _network.inClient({"ping", "-n", "-c", "2", "-i", "0.2", "-W", "2", VpnTestNetwork::exitPublicAddress()});
    QVERIFY2(through.code == 0, qPrintable(through.output));
    QCOMPARE(probes.state(), QProcess::Running);
    probes.terminate();
    probes.waitForFinished(5000);
    QCOMPARE(_network.cleartextPackets(), 0);
    QVERIFY(_network.countCleartext(false));
    QVERIFY(!_stages.contains(VpnStage::Disconnected));
    QCOMPARE(second.server.id(), other->id());
    QVERIFY(wgQuickValue(second.config, QStringLiteral("Address"))
            != wgQuickValue(first.config, QStringLiteral("Address")));
    // The replaced tunnel's peer leaves the exit with the new one's first heartbeat.
    QTRY_COMPARE_WITH_TIMEOUT(_network.exitPeerAddresses(), wgQuickValue(second.config, QStringLiteral("Address")),
                              10000);
    disconnectAndExpectClean(before);
    expectProbesLeaveOutside();
}

void TestVpnEndToEnd::clientRestartAdoptsTheTunnel()
{
    const QString before = _network.clientSnapshot();
    connectAndWait();
    if (QTest::currentTestFailed())
        return;

    // The client ends with the tunnel up (the controller keeps it); its next run finds
    // the tunnel, counts it and can take it down.
    startClientVpn();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(_service->currentStage(), VpnStage::Connected);
    QTRY_VERIFY_WITH_TIMEOUT(_lastStatus.rxBytes().has_value() && _lastStatus.startedAt().has_value(), 5000);
    const auto ping = _network.inClient({"ping", "-c", "1", "-W", "2", VpnTestNetwork::exitTunnelAddress()});
    QVERIFY2(ping.code == 0, qPrintable(ping.output));
    disconnectAndExpectClean(before);
}

void TestVpnEndToEnd::controllerAwayWhileConnected()
{
    const QString before = _network.clientSnapshot();
    connectAndWait();
    if (QTest::currentTestFailed())
        return;

    // The controller dies and stays away: the loss shows at once as a stage the user can
    // act on, with a message, and the clocks stop instead of ticking over a tunnel nobody
    // watches. The client's subscription keeps asking meanwhile.
    QSignalSpy interrupted(_service.get(), &VpnService::interrupted);
    _tunneld->kill();
    QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Disconnected, 5000);
    QCOMPARE(interrupted.count(), 1);
    QVERIFY(!_service->sessionClocksRunning());
    QVERIFY(!_lastStatus.startedAt());
    // Back: it cleaned up after itself but kept traffic blocked; the client reads that,
    // shows it, releases the tunnel at the API, and connects again at once.
    QString failure;
    QVERIFY2(_tunneld->start(&failure), qPrintable(failure));
    QTRY_COMPARE_WITH_TIMEOUT(_network.exitPeerAddresses(), QString(), 10000);
    QCOMPARE(_service->currentStage(), VpnStage::Blocked);
    // The release at the API and the controller's clean-up at its return run side by side.
    QTRY_COMPARE_WITH_TIMEOUT(_network.clientSnapshot(), before, 5000);
    const TunnelSession session = connectAndWait();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(_network.exitPeerAddresses(), wgQuickValue(session.config, QStringLiteral("Address")));
    disconnectAndExpectClean(before);
}

void TestVpnEndToEnd::handshakeNeverCompletes()
{
    const QString before = _network.clientSnapshot();
    // The exit stops answering: the controller gives up after its handshake limit.
    QVERIFY(_network.silenceExit(true));
    std::optional<QString> message;
    try {
        runTask(_service->connect(_server), 60000);
    } catch (const VpnConnectionException& error) {
        message = error.message();
    }
    QVERIFY(_network.silenceExit(false));
    // A failure the user is told of, the tunnel stopped and released at the API.
    QVERIFY(message);
    QCOMPARE(*message, QStringLiteral("The tunnel did not come up. Please try again."));
    QCOMPARE(_service->currentStage(), VpnStage::Error);
    QVERIFY(!_service->activeSession());
    QTRY_COMPARE_WITH_TIMEOUT(_network.exitPeerAddresses(), QString(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_network.clientSnapshot(), before, 10000);
}

void TestVpnEndToEnd::quitWhileConnecting()
{
    const QString before = _network.clientSnapshot();
    bool ended = false;
    auto attempt = [](VpnService& service, VpnServerEntity server, bool& ended) -> QCoro::Task<> {
        try {
            co_await service.connect(server);
        } catch (const VpnConnectionException&) {
        }
        ended = true;
    }(*_service, _server, ended);
    QTRY_COMPARE_WITH_TIMEOUT(_service->currentStage(), VpnStage::Connecting, 20000);
    // Quit as the window service does it: any stage but disconnected is stopped.
    QVERIFY(runTask(_service->hasTunnel(), 10000));
    runTask(_service->disconnect(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    QCOMPARE(_service->currentStage(), VpnStage::Disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(_network.exitPeerAddresses(), QString(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_network.clientSnapshot(), before, 10000);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString missing = VpnTestNetwork::missingPrerequisite();
    if (!missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return 77;
    }
    VpnTestNetwork network(QString::fromLatin1(WireGuardEngine::serviceName));
    QString failure;
    // Only system tools run while building it: a failure means the host cannot do this.
    if (!network.build(&failure) || !network.addInternet(&failure)) {
        std::printf("SKIP: cannot build the test network here: %s\n", qPrintable(failure));
        return 77;
    }
    previousHandler = qInstallMessageHandler(recordClientLog);
    TestVpnEndToEnd test(network);
    // An exception escaping a test function ends the run here, so the namespaces and the
    // programs in them still go.
    try {
        return QTest::qExec(&test, argc, argv);
    } catch (const std::exception& error) {
        std::printf("FAIL: unexpected exception: %s\n", error.what());
    } catch (...) {
        std::printf("FAIL: unexpected exception\n");
    }
    return 1;
}

#include "tst_vpn_e2e.moc"
