// Tunnels against a stand-in exit device: peers follow provisioning, release, sign-out
// and silence; counters are reported from the device's side; failures leave nothing.
#include "auth/accounts.h"
#include "catalogue/server_catalogue.h"
#include "store/panel_database.h"
#include "tessaro/clock.h"
#include "tunnel/tunnel_service.h"
#include "tunnel/wg_keys.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Runs TunnelService against a new database for each test row and an in-memory exit, so a test can
// compare what the service replies with the peers the exit really holds. A provision call takes an
// address from the pool, hands the exit a public key and returns a config, from which the tests
// derive that key again. Time moves only when a test advances the manual clock, and silent tunnels
// go only when it calls sweep(). The exit, clock and database belong to the fixture and outlive
// each service, which lets one test build a second service over the same state.
class FakeExit final : public ExitInterface {
public:
    QString key = WgKeyPair::generate().publicKey;
    QHash<QString, QString> peers; // public key -> address
    QHash<QString, PeerCounters> counters;
    bool failAdd = false;
    bool failTransfer = false;

    QString publicKey(QString*) override { return key; }
    bool addPeer(const QString& publicKey, const QString& address, QString* error) override
    {
        // The refusal comes before the insert, so a failed call leaves the peer map as it was and
        // fills in the error text.
        if (failAdd) {
            *error = "device gone";
            return false;
        }
        peers.insert(publicKey, address);
        return true;
    }
    bool removePeer(const QString& publicKey, QString*) override
    {
        peers.remove(publicKey);
        return true;
    }
    std::optional<QHash<QString, PeerCounters>> transfer(QString* error) override
    {
        if (failTransfer) {
            *error = "device gone";
            return std::nullopt;
        }
        // The whole table is returned, including keys that no tunnel uses; picking out the right
        // peer is left to the service.
        return counters;
    }
};

// Reads one "Key = value" line of a config. Multiline mode ties ^ and $ to single lines, and the
// greedy capture keeps a trailing "=" of a base64 key. A missing key gives an empty string. The
// key goes into the pattern unescaped, so pass plain names only.
QString configValue(const QString& config, const QString& key)
{
    const QRegularExpression line("^" + key + " = (.+)$", QRegularExpression::MultilineOption);
    return line.match(config).captured(1);
}
} // namespace

class TestDevpanelTunnels : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // Shared by init() and session(), so database files and e-mail addresses each get a number not
    // used before in the run.
    int _round = 0;
    std::unique_ptr<PanelDatabase> _db;
    std::unique_ptr<Accounts> _accounts;
    std::unique_ptr<ServerCatalogue> _catalogue;
    // Not reset between tests: it only moves forward, so tests must rely on the time they advance
    // and not on a fixed date.
    ManualClock _clock{QDateTime::currentDateTimeUtc()};
    FakeExit _exit;

    // Builds a service over the fixture's database and exit; calling it again after the first one
    // is destroyed acts as a restart. The pool text must parse, because the result is dereferenced
    // unchecked. In the default pool the first address handed out is 10.66.0.2.
    std::unique_ptr<TunnelService> service(const QString& pool = "10.66.0.0/16")
    {
        TunnelSettings settings;
        settings.exitEndpoint = "203.0.113.7:51820";
        settings.heartbeatTimeoutMs = 180'000;
        return std::make_unique<TunnelService>(*_db, _clock, *_catalogue, *AddressPool::parse(pool), &_exit, settings);
    }

    // Each call creates a new user as well, so two sessions in a test never share an account.
    Session session()
    {
        const User user = _accounts->createUser(QStringLiteral("t%1@example.com").arg(++_round), "T", {}, true, 0);
        QString token;
        return _accounts->openSession(user.id, std::nullopt, 0, 3'600'000, &token);
    }

    // The const return type selects the read-only operator[], so indexing the temporary gives a
    // value, and a missing key reads as undefined instead of being inserted.
    static const QJsonObject payload(const Reply& reply)
    {
        return QJsonDocument::fromJson(reply.body).object().value("data").toObject();
    }
    static QString code(const Reply& reply)
    {
        return QJsonDocument::fromJson(reply.body).object().value("code").toString();
    }

private slots:
    // Runs before each data row too. The exit object is kept for the whole run, so its peers,
    // counters and failure switches have to be cleared by hand, while its key stays the same.
    void init()
    {
        _db = std::make_unique<PanelDatabase>(_dir.filePath(QStringLiteral("t%1.sqlite").arg(++_round)));
        _accounts = std::make_unique<Accounts>(*_db);
        _catalogue = std::make_unique<ServerCatalogue>(*_db, demoServerList());
        _exit.peers.clear();
        _exit.counters.clear();
        _exit.failAdd = false;
        _exit.failTransfer = false;
    }

    void provisioningAddsThePeerAndReleaseRemovesIt()
    {
        auto tunnels = service();
        const Session s = session();
        const Reply reply = tunnels->provision(s, "nl-ams-1", "key");
        QCOMPARE(reply.status, 201);
        const QJsonObject data = payload(reply);
        const QString config = data["config"].toString();
        // The exit is given only the public key, so the test derives it from the private key in
        // the config to find the peer.
        const QString devicePublic = WgKeyPair::publicKeyOf(configValue(config, "PrivateKey"));
        QCOMPARE(_exit.peers.size(), 1);
        QCOMPARE(_exit.peers.value(devicePublic), QStringLiteral("10.66.0.2"));
        QCOMPARE(configValue(config, "PublicKey"), _exit.key);
        QCOMPARE(configValue(config, "Endpoint"), QStringLiteral("203.0.113.7:51820"));
        QCOMPARE(configValue(config, "Address"), QStringLiteral("10.66.0.2/32"));
        QCOMPARE(data["interface"]["address"].toString(), QStringLiteral("10.66.0.2/32"));
        QCOMPARE(tunnels->serverOfAddress("10.66.0.2").value_or(QString()), QStringLiteral("nl-ams-1"));
        // A live tunnel counts towards its server's load; after the release below, the load must
        // be back at exactly the base value.
        QVERIFY(_catalogue->load(*_catalogue->find("nl-ams-1")) > _catalogue->find("nl-ams-1")->baseLoad);

        QCOMPARE(payload(tunnels->release(s))["released"].toBool(), true);
        QVERIFY(_exit.peers.isEmpty());
        QVERIFY(!tunnels->serverOfAddress("10.66.0.2"));
        QCOMPARE(_catalogue->load(*_catalogue->find("nl-ams-1")), _catalogue->find("nl-ams-1")->baseLoad);
        // Releasing twice is not an error: the second call just reports that there was nothing to
        // release.
        QCOMPARE(payload(tunnels->release(s))["released"].toBool(), false);
    }

    // A session holds one tunnel. The one a new tunnel replaces keeps its peer (and its
    // address) on the exit until the session shows the new one works (its next heartbeat),
    // lets go (release, sign-out), or falls silent: the client asks for the new tunnel
    // through the old one.
    void aSessionHoldsOneTunnel_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("heartbeat") << "heartbeat";
        QTest::newRow("release") << "release";
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("silence") << "silence";
    }
    void aSessionHoldsOneTunnel()
    {
        QFETCH(QString, then);
        auto tunnels = service();
        const Session s = session();
        const Session other = session();
        QCOMPARE(tunnels->provision(s, {}, "a").status, 201);
        QCOMPARE(tunnels->provision(other, {}, "b").status, 201);
        // The key differs from "a", so this is a new request and not a repeat of the first one.
        // The session now has .4 as its tunnel and .2 as the replaced peer, while the other
        // session holds .3.
        QCOMPARE(tunnels->provision(s, {}, "c").status, 201);
        // Compared as sets because a QHash has no fixed order.
        QCOMPARE(QSet<QString>(_exit.peers.cbegin(), _exit.peers.cend()),
                 (QSet<QString>{"10.66.0.2", "10.66.0.3", "10.66.0.4"}));
        // The replaced peer is still on the exit, but its address no longer resolves to a server.
        QCOMPARE(tunnels->serverOfAddress("10.66.0.2"), std::nullopt);
        QCOMPARE(tunnels->sweep(), 0);
        QCOMPARE(_exit.peers.size(), 3);
        QSet<QString> left{"10.66.0.3", "10.66.0.4"};
        if (then == "heartbeat") {
            QCOMPARE(tunnels->heartbeat(s).status, 200);
        } else if (then == "release") {
            QCOMPARE(payload(tunnels->release(s))["released"].toBool(), true);
            left = {"10.66.0.3"};
        } else if (then == "sign-out") {
            tunnels->releaseSessions({s.id});
            left = {"10.66.0.3"};
        } else {
            // The other session reports at 170 s. At 181 s the first one is past the 180 s limit,
            // while the other has been silent for only 11 s.
            _clock.advance(170'000);
            QCOMPARE(tunnels->heartbeat(other).status, 200);
            _clock.advance(11'000);
            // Two peers leave the exit here, .2 and .4, but the sweep counts one: the replaced
            // peer goes along with its session's tunnel.
            QCOMPARE(tunnels->sweep(), 1);
            left = {"10.66.0.3"};
        }
        QCOMPARE(QSet<QString>(_exit.peers.cbegin(), _exit.peers.cend()), left);
        // The freed address is handed out again.
        QCOMPARE(tunnels->provision(session(), {}, {}).status, 201);
        // Except in the heartbeat row, .4 is free as well, and .2 must still be the one chosen.
        QVERIFY(QSet<QString>(_exit.peers.cbegin(), _exit.peers.cend()).contains("10.66.0.2"));
    }

    void heartbeatsReportTheDevicesSide()
    {
        auto tunnels = service();
        const Session s = session();
        const QString config = payload(tunnels->provision(s, {}, {}))["config"].toString();
        const QString devicePublic = WgKeyPair::publicKeyOf(configValue(config, "PrivateKey"));
        // The exit's figures are mirrored in the reply: the 1200 comes back as the device's
        // txBytes and the 98000 as its rxBytes.
        _exit.counters.insert(devicePublic, PeerCounters{1200, 98000});
        // A peer unknown to the service must not disturb the session's own figures.
        _exit.counters.insert(WgKeyPair::generate().publicKey, PeerCounters{5, 5});
        QJsonObject transfer = payload(tunnels->heartbeat(s))["transfer"].toObject();
        QCOMPARE(transfer["rxBytes"].toInteger(), 98000);
        QCOMPARE(transfer["txBytes"].toInteger(), 1200);
        // Unreadable counters do not fail a heartbeat; the reply stays 200 and shows zero, not the
        // last known figures.
        _exit.failTransfer = true;
        const Reply stillFine = tunnels->heartbeat(s);
        QCOMPARE(stillFine.status, 200);
        QCOMPARE(payload(stillFine)["transfer"]["rxBytes"].toInteger(), 0);
        QCOMPARE(code(tunnels->heartbeat(session())), QStringLiteral("NO_ACTIVE_TUNNEL"));
    }

    void silentTunnelsAreReleased()
    {
        auto tunnels = service();
        const Session quiet = session();
        const Session lively = session();
        tunnels->provision(quiet, {}, {});
        tunnels->provision(lively, {}, {});
        _clock.advance(170'000);
        QCOMPARE(tunnels->heartbeat(lively).status, 200);
        // At 170 s both tunnels are within the 180 s limit, so nothing is swept yet.
        QCOMPARE(tunnels->sweep(), 0);
        _clock.advance(11'000);
        QCOMPARE(tunnels->sweep(), 1);
        QCOMPARE(_exit.peers.size(), 1);
        QCOMPARE(tunnels->heartbeat(quiet).status, 404);
        QCOMPARE(tunnels->heartbeat(lively).status, 200);
    }

    void failuresLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("pool");
        QTest::addColumn<bool>("exitFails");
        QTest::addColumn<int>("status");
        QTest::newRow("exit refuses the peer") << "10.66.0.0/16" << true << 503;
        // A /30 has four addresses, of which just one can go to a device, so a single tunnel fills
        // the pool.
        QTest::newRow("pool full") << "10.99.0.0/30" << false << 503;
    }
    void failuresLeaveNothingBehind()
    {
        QFETCH(QString, pool);
        QFETCH(bool, exitFails);
        QFETCH(int, status);
        auto tunnels = service(pool);
        if (!exitFails)
            QCOMPARE(tunnels->provision(session(), {}, {}).status, 201); // takes the only address
        _exit.failAdd = exitFails;
        const Session s = session();
        const Reply reply = tunnels->provision(s, {}, "retry-key");
        QCOMPARE(reply.status, status);
        QCOMPARE(code(reply), QStringLiteral("PROVISIONING_FAILED"));
        // The failed attempt must not leave a tunnel behind for this session, or the heartbeat
        // would find it.
        QCOMPARE(tunnels->heartbeat(s).status, 404);
        // A failure is not replayed: the same key may try again.
        _exit.failAdd = false;
        // Only the refused peer can be retried with success; in the other row the pool is still
        // full.
        if (exitFails)
            QCOMPARE(tunnels->provision(s, {}, "retry-key").status, 201);
    }

    void rememberedTunnelsComeBackAfterARestart()
    {
        const Session s = session();
        QString devicePublic;
        {
            auto tunnels = service();
            devicePublic = WgKeyPair::publicKeyOf(
                configValue(payload(tunnels->provision(s, {}, {}))["config"].toString(), "PrivateKey"));
        }
        _exit.peers.clear(); // the device was recreated
        // 600 s is well past the 180 s limit: judged by its last sign of life before the restart,
        // the tunnel would be swept at once.
        _clock.advance(600'000);
        auto tunnels = service();
        tunnels->restore();
        // The key and the address are both unchanged, so a config the client already has keeps
        // working.
        QCOMPARE(_exit.peers.value(devicePublic), QStringLiteral("10.66.0.2"));
        // The restart gives a full heartbeat period.
        QCOMPARE(tunnels->sweep(), 0);
        QCOMPARE(tunnels->heartbeat(s).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestDevpanelTunnels)
#include "tst_devpanel_tunnels.moc"
