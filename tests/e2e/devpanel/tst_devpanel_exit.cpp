// Tunnels through a real WireGuard exit: the panel runs in a network namespace beside a
// wireguard-go device, a second namespace plays the user's computer. Provisioning adds
// the peer, a tunnel brought up by hand from the returned text reaches the exit,
// heartbeats report moving counters and release removes the peer. Needs root, network
// namespaces, /dev/net/tun and wireguard-go; skipped with the reason otherwise.
#include "support/devpanel/http_client.h"
#include "support/devpanel/panel_process.h"
#include "support/network/command_run.h"
#include "tunnel/wg_keys.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Builds a two-hop network on one machine and drives a panel through a whole tunnel lifetime. The
// test process talks HTTP to the panel over one veth link, while a second link joins the exit to
// the client namespace and carries the encrypted packets. Setup makes the namespaces, then the
// links and the exit device, and only then starts the panel, which is told that device's name. The
// test slot relies on the login token stored in the shared HTTP client. Teardown runs from both
// the cleanup slot and the destructor, and a flag makes the second run harmless.
class TestDevpanelExit : public QObject {
    Q_OBJECT

private:
    // Declared first because the names below are built from it, and members initialise in
    // declaration order. At most five digits keeps each interface name at eight characters, within
    // Linux's limit of 15.
    const QString _id = QString::number(getpid() % 100000);
    const QString _exitNs = "dvpx" + _id;
    const QString _clientNs = "dvpc" + _id;
    const QString _exitWg = "dvw" + _id;
    const QString _clientWg = "dvq" + _id;
    // Ranges from 1 to 250, so it is a valid third octet. Process 12345 gives 12345 % 250 + 1 =
    // 96, and hostAddress(251, 2) is then 10.251.96.2.
    const int _subnet = int(getpid() % 250) + 1;
    QString _exitVethAddress;
    QString _clientSideExitAddress;
    QTemporaryDir _dir;
    // True from the moment the exit namespace exists until teardown starts, so a run skipped
    // before that point deletes nothing.
    bool _namespaces = false;
    std::unique_ptr<PanelProcess> _panel;
    HttpClient _http;

public:
    ~TestDevpanelExit() override { tearDown(); }

private:
    QString hostAddress(int net, int host) const
    {
        return QStringLiteral("10.%1.%2.%3").arg(net).arg(_subnet).arg(host);
    }

    // Runs the steps in order and stops at the first that fails, leaving the command and its
    // output in failure. Whatever was already built stays for tearDown to remove. Being outside
    // the slots sections, it is not picked up by Qt Test as a test.
    bool setUp(QString* failure)
    {
        const QList<QStringList> steps{
            {"ip", "link", "add", "dvr" + _id, "type", "veth", "peer", "name", "dve" + _id, "netns", _exitNs},
            {"ip", "addr", "add", hostAddress(251, 1) + "/30", "dev", "dvr" + _id},
            {"ip", "link", "set", "dvr" + _id, "up"},
            {"ip", "-n", _exitNs, "addr", "add", hostAddress(251, 2) + "/30", "dev", "dve" + _id},
            {"ip", "-n", _exitNs, "link", "set", "dve" + _id, "up"},
            {"ip", "-n", _exitNs, "link", "set", "lo", "up"},
            {"ip", "-n", _exitNs, "link", "add", "dvx" + _id, "type", "veth", "peer", "name", "dvc" + _id, "netns",
             _clientNs},
            {"ip", "-n", _exitNs, "addr", "add", hostAddress(252, 1) + "/30", "dev", "dvx" + _id},
            {"ip", "-n", _exitNs, "link", "set", "dvx" + _id, "up"},
            {"ip", "-n", _clientNs, "addr", "add", hostAddress(252, 2) + "/30", "dev", "dvc" + _id},
            {"ip", "-n", _clientNs, "link", "set", "dvc" + _id, "up"},
            {"ip", "-n", _clientNs, "link", "set", "lo", "up"},
            {"ip", "netns", "exec", _exitNs, "wireguard-go", _exitWg},
            {"ip", "netns", "exec", _exitNs, "wg", "set", _exitWg, "private-key", _dir.filePath("exit.key"),
             "listen-port", "51820"},
            {"ip", "-n", _exitNs, "addr", "add", "10.66.0.1/16", "dev", _exitWg},
            {"ip", "-n", _exitNs, "link", "set", _exitWg, "up"},
        };
        // The steps above only name this path, so the key has to be on disk before the loop
        // reaches the wg command that reads it.
        QFile key(_dir.filePath("exit.key"));
        if (!key.open(QIODevice::WriteOnly) || key.write(WgKeyPair::generate().privateKey.toLatin1() + '\n') < 0) {
            *failure = "cannot write the exit key";
            return false;
        }
        // Closing flushes Qt's write buffer, without which wg could read an empty file.
        key.close();
        for (const QStringList& step : steps) {
            const CommandRun r = runCommand(step);
            if (r.code != 0) {
                *failure = step.join(' ') + ": " + r.output;
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase also skips the test slots, so a machine lacking a requirement
        // reports a reason and not a failure.
        if (geteuid() != 0)
            QSKIP("needs root to make network namespaces and WireGuard devices");
        for (const char* tool : {"ip", "wg", "wireguard-go", "ping", "curl"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/install-deps.sh)").arg(tool)));
        }
        if (!QFile::exists("/dev/net/tun"))
            QSKIP("needs /dev/net/tun for wireguard-go");
        // Making the first namespace doubles as the probe: root inside a restricted container can
        // still be refused here, and that counts as a skip.
        const CommandRun made = runCommand({"ip", "netns", "add", _exitNs});
        if (made.code != 0)
            QSKIP(qPrintable("cannot make a network namespace here: " + made.output.trimmed()));
        // Set before the client namespace is attempted, so that a failure on the next line still
        // gets the exit namespace removed.
        _namespaces = true;
        QCOMPARE(runCommand({"ip", "netns", "add", _clientNs}).code, 0);
        QString failure;
        // Only system tools run here: a failure means the machine cannot host the test.
        if (!setUp(&failure))
            QSKIP(qPrintable("cannot build the test network here: " + failure.trimmed()));

        // The panel is launched inside the exit namespace, where it can see the WireGuard device.
        // Port 0 lets the system choose free ports, and the advertised endpoint is the exit's
        // address on the client link with the listen port given in setUp.
        _panel = std::make_unique<PanelProcess>(
            QStringList{"--listen", "0.0.0.0:0", "--ip-lookup-listen", "0.0.0.0:0", "--exit-interface", _exitWg,
                        "--exit-endpoint", hostAddress(252, 1) + ":51820", "--address-pool", "10.66.0.0/16"},
            QStringList{"ip", "netns", "exec", _exitNs});
        QVERIFY2(_panel->started(), qPrintable(_panel->failure()));
        QUrl api = _panel->api();
        // Keeps the port the panel was given but replaces the host with the exit's end of the 251
        // link, the one reachable from the test's namespace.
        api.setHost(hostAddress(251, 2));
        _http.setBase(api);
        const HttpResult login =
            _http.post("/api/v1/auth/login", {{"email", "demo@tessaro.test"}, {"password", "tessaro-demo"}});
        QCOMPARE(login.status, 200);
        _http.setToken(login.dataObject()["token"].toString());
    }

    void cleanupTestCase() { tearDown(); }

private:
    void tearDown()
    {
        // The panel goes first because it runs inside the namespace that is deleted below.
        _panel.reset();
        if (!_namespaces)
            return;
        // Cleared before the deletions so a second call returns early. Their results are ignored,
        // since a setup that stopped halfway leaves some of these devices missing.
        _namespaces = false;
        // Deleting the devices ends the wireguard-go processes; the namespaces take the
        // veth pairs with them.
        runCommand({"ip", "-n", _clientNs, "link", "del", _clientWg});
        runCommand({"ip", "-n", _exitNs, "link", "del", _exitWg});
        runCommand({"ip", "link", "del", "dvr" + _id});
        runCommand({"ip", "netns", "del", _clientNs});
        runCommand({"ip", "netns", "del", _exitNs});
    }

private slots:
    void tunnelThroughTheExit()
    {
        HttpResult r = _http.post("/api/v1/vpn/tunnel", {{"serverId", "de-fra-1"}, {"protocol", "wireguard"}},
                                  {{"Idempotency-Key", "exit-test-1"}});
        QCOMPARE(r.status, 201);
        const QString config = r.dataObject()["config"].toString();
        const QString privateKey = wgQuickValue(config, "PrivateKey");
        // Deriving the public key from the returned private key lets the test find this peer on
        // the exit, which proves that the text and the registered peer belong together.
        const QString devicePublic = WgKeyPair::publicKeyOf(privateKey);
        const QString address = wgQuickValue(config, "Address");
        QCOMPARE(wgQuickValue(config, "Endpoint"), hostAddress(252, 1) + ":51820");
        QCOMPARE(wgQuickValue(config, "PublicKey"),
                 runCommand({"ip", "netns", "exec", _exitNs, "wg", "show", _exitWg, "public-key"}).output.trimmed());
        QVERIFY(
            runCommand({"ip", "netns", "exec", _exitNs, "wg", "show", _exitWg, "peers"}).output.contains(devicePublic));

        // The user's side, by hand from the text: keys, address, endpoint, keepalive.
        QFile key(_dir.filePath("device.key"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(privateKey.toLatin1() + '\n');
        key.close();
        const QStringList allowed = wgQuickValue(config, "AllowedIPs").split(", ");
        // Unlike wg-quick, wg set adds no routes for the allowed ranges, so the last step routes
        // the exit's tunnel address by hand.
        for (const QStringList& step : QList<QStringList>{
                 {"ip", "netns", "exec", _clientNs, "wireguard-go", _clientWg},
                 {"ip", "netns", "exec", _clientNs, "wg", "set", _clientWg, "private-key", key.fileName(), "peer",
                  wgQuickValue(config, "PublicKey"), "allowed-ips", allowed.join(','), "endpoint",
                  wgQuickValue(config, "Endpoint"), "persistent-keepalive",
                  wgQuickValue(config, "PersistentKeepalive")},
                 {"ip", "-n", _clientNs, "addr", "add", address, "dev", _clientWg},
                 {"ip", "-n", _clientNs, "link", "set", _clientWg, "up"},
                 {"ip", "-n", _clientNs, "route", "add", "10.66.0.1/32", "dev", _clientWg},
             }) {
            const CommandRun step_ = runCommand(step);
            QVERIFY2(step_.code == 0, qPrintable(step.join(' ') + ": " + step_.output));
        }

        // The first packets wait for the handshake; ping's own time-outs bound the wait.
        CommandRun ping;
        // Stops at the first success, and one reply within an attempt is enough for ping to return
        // 0. The loop is entered only if a fresh CommandRun starts with a nonzero code.
        for (int attempt = 0; attempt < 5 && ping.code != 0; ++attempt)
            ping = runCommand({"ip", "netns", "exec", _clientNs, "ping", "-c", "2", "-W", "2", "10.66.0.1"});
        QVERIFY2(ping.code == 0, qPrintable(ping.output));

        r = _http.post("/api/v1/vpn/tunnel/heartbeat", {});
        QCOMPARE(r.status, 200);
        // These first readings are the baseline for the growth check below.
        const qint64 rx = r.dataObject()["transfer"]["rxBytes"].toInteger();
        const qint64 tx = r.dataObject()["transfer"]["txBytes"].toInteger();
        QVERIFY2(rx > 0 && tx > 0, r.body.constData());
        // Five echoes of 1000 bytes carry 5000 bytes of payload each way, so with headers on top
        // both counters should grow by at least the 5000 checked next.
        QCOMPARE(
            runCommand({"ip", "netns", "exec", _clientNs, "ping", "-c", "5", "-i", "0.2", "-s", "1000", "10.66.0.1"})
                .code,
            0);
        r = _http.post("/api/v1/vpn/tunnel/heartbeat", {});
        QVERIFY(r.dataObject()["transfer"]["rxBytes"].toInteger() >= rx + 5000);
        QVERIFY(r.dataObject()["transfer"]["txBytes"].toInteger() >= tx + 5000);

        // Through the tunnel the lookup sees the tunnel address, in the server's country.
        const QString lookup = QStringLiteral("http://10.66.0.1:%1/json").arg(_panel->ipLookup().port());
        const CommandRun seen =
            runCommand({"ip", "netns", "exec", _clientNs, "curl", "-s", "--max-time", "10", lookup});
        QVERIFY2(seen.output.contains("\"country_code\":\"DE\"")
                     && seen.output.contains("\"ip\":\"" + address.section('/', 0, 0) + "\""),
                 qPrintable(seen.output));

        QCOMPARE(_http.del("/api/v1/vpn/tunnel").status, 200);
        QVERIFY(!runCommand({"ip", "netns", "exec", _exitNs, "wg", "show", _exitWg, "peers"})
                     .output.contains(devicePublic));
        // The client device is still up and routed, so a failed ping shows that the exit itself
        // stopped accepting this key.
        QVERIFY(runCommand({"ip", "netns", "exec", _clientNs, "ping", "-c", "1", "-W", "1", "10.66.0.1"}).code != 0);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDevpanelExit)
#include "tst_devpanel_exit.moc"
