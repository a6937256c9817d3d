// The tunnel calls against a real local HTTP server: what is sent, and how leniently the
// answers are read.
#include "core/error/failure.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/vpn/tunnel_api.h"
#include "support/run_task.h"
#include "support/vpn_test_rig.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Each test creates its own VpnTestRig before calling the shared TunnelApi instance. The rig's
// server answers by the rules set on it and records the requests, which the tests then read back.
class TestTunnelApi : public QObject {
    Q_OBJECT
private slots:
    void provisionBody_data()
    {
        QTest::addColumn<std::optional<QString>>("serverId");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("chosen server") << std::optional<QString>("de-fra-1")
                                       << QJsonObject{{"serverId", "de-fra-1"}, {"protocol", "wireguard"}};
        // With no server chosen the field is left out of the body, not sent as null.
        QTest::newRow("service chooses") << std::optional<QString>() << QJsonObject{{"protocol", "wireguard"}};
    }
    void provisionBody()
    {
        QFETCH(std::optional<QString>, serverId);
        QFETCH(QJsonObject, body);
        VpnTestRig rig;
        const TunnelSession session = runTask(TunnelApi::instance().provision(serverId));
        QCOMPARE(rig.api.last().method, QByteArray("POST"));
        QCOMPARE(rig.api.last().path, QStringLiteral("/api/v1/vpn/tunnel"));
        // The whole object is compared, so an additional field fails as well.
        QCOMPARE(rig.api.last().json().toObject(), body);
        QVERIFY(session.isUsable());
        // Expected in both rows, also when no server was asked for: the session takes its server
        // from the answer, not from the request.
        QCOMPARE(session.server.id(), QStringLiteral("de-fra-1"));
        QCOMPARE(session.endpoint, QStringLiteral("198.51.100.7:51820"));
    }

    // The key belongs to one provision call. A later call gets a new one even when the call before
    // it failed or succeeded with the same arguments.
    void everyProvisioningHasItsOwnKey()
    {
        VpnTestRig rig;
        runTask(TunnelApi::instance().provision(std::nullopt));
        // Set after the first call, so just the second one fails. Its request is still recorded
        // with its headers.
        rig.api.on("POST", "/api/v1/vpn/tunnel", TestHttpServer::Answer::json(503, QJsonObject{{"code", "X"}}));
        try {
            runTask(TunnelApi::instance().provision(std::nullopt));
            QFAIL("an error answer must fail");
        } catch (const Failure&) {
        }
        // Two calls, two requests: the 503 answer was not retried behind the caller's back.
        QCOMPARE(rig.api.requests().size(), 2);
        const QByteArray first = rig.api.requests().at(0).header("Idempotency-Key");
        const QByteArray retry = rig.api.requests().at(1).header("Idempotency-Key");
        // 32 lowercase hex digits, which is 16 bytes. The anchors refuse anything longer.
        static const QRegularExpression shape("^[0-9a-f]{32}$");
        QVERIFY(shape.match(QString::fromLatin1(first)).hasMatch());
        QVERIFY(shape.match(QString::fromLatin1(retry)).hasMatch());
        QVERIFY(first != retry);
    }

    void sessionReadLeniently_data()
    {
        // Typed as QJsonValue rather than an object, because one row sends a list as the payload.
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("usable");
        QTest::newRow("empty payload") << QJsonValue(QJsonObject{}) << ""
                                       << "" << false;
        // A peer of the wrong type loses the endpoint but not the configuration. The session is
        // then unusable, as it needs both texts.
        QTest::newRow("peer is text") << QJsonValue(QJsonObject{{"config", "[Interface]"}, {"peer", "1.2.3.4:51820"}})
                                      << "[Interface]"
                                      << "" << false;
        QTest::newRow("nulls") << QJsonValue(
            QJsonObject{{"config", QJsonValue::Null}, {"peer", QJsonObject{{"endpoint", QJsonValue::Null}}}})
                               << ""
                               << "" << false;
        // An unreadable server does not matter here: with both texts present the session counts as
        // usable, even with one-letter values.
        QTest::newRow("server not an object")
            << QJsonValue(QJsonObject{{"server", 5}, {"config", "c"}, {"peer", QJsonObject{{"endpoint", "e"}}}}) << "c"
            << "e" << true;
        QTest::newRow("payload is a list") << QJsonValue(QJsonArray{1, 2}) << ""
                                           << "" << false;
        // Numbers are turned into text, 7 into "7", instead of being dropped.
        QTest::newRow("numbers as text") << QJsonValue(
            QJsonObject{{"config", 7}, {"peer", QJsonObject{{"endpoint", 8}}}})
                                         << "7"
                                         << "8" << true;
    }
    void sessionReadLeniently()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, config);
        QFETCH(QString, endpoint);
        QFETCH(bool, usable);
        VpnTestRig rig;
        // The session is wrapped in a "data" member, and this rule replaces the rig's normal
        // answer for the call.
        rig.api.on("POST", "/api/v1/vpn/tunnel", TestHttpServer::Answer::json(201, QJsonObject{{"data", data}}));
        const TunnelSession session = runTask(TunnelApi::instance().provision(std::nullopt));
        QCOMPARE(session.config, config);
        QCOMPARE(session.endpoint, endpoint);
        QCOMPARE(session.isUsable(), usable);
    }

    void heartbeatAndRelease_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<qint64>("rxBytes");
        QTest::newRow("transfer") << QJsonValue(QJsonObject{{"transfer", QJsonObject{{"rxBytes", 77}, {"txBytes", 5}}}})
                                  << qint64(77);
        // Missing or malformed transfer figures read as zero and do not make the heartbeat fail.
        QTest::newRow("no transfer") << QJsonValue(QJsonObject{}) << qint64(0);
        QTest::newRow("transfer not an object") << QJsonValue(QJsonObject{{"transfer", "x"}}) << qint64(0);
        QTest::newRow("no body") << QJsonValue() << qint64(0);
    }
    void heartbeatAndRelease()
    {
        QFETCH(QJsonValue, data);
        QFETCH(qint64, rxBytes);
        VpnTestRig rig;
        rig.api.on("POST", "/api/v1/vpn/tunnel/heartbeat",
                   data.isUndefined() ? TestHttpServer::Answer::empty(204)
                                      : TestHttpServer::Answer::json(200, QJsonObject{{"data", data}}));
        const TunnelTransfer transfer = runTask(TunnelApi::instance().heartbeat());
        QCOMPARE(transfer.rxBytes, rxBytes);
        QCOMPARE(rig.api.last().json().toObject(), QJsonObject{});
        // last() moves on to this request, so the heartbeat's own body has to be checked before
        // it.
        runTask(TunnelApi::instance().disconnect());
        QCOMPARE(rig.api.last().method, QByteArray("DELETE"));
        QVERIFY(rig.api.last().body.isEmpty());
    }

    // The service reports these failures itself: no toast from the client.
    void failuresAreSilent_data()
    {
        // The number selects which of the three calls the test makes.
        QTest::addColumn<int>("call");
        QTest::newRow("provision") << 0;
        QTest::newRow("heartbeat") << 1;
        QTest::newRow("release") << 2;
    }
    void failuresAreSilent()
    {
        QFETCH(int, call);
        VpnTestRig rig;
        // The normal answers are removed first, so the wildcard rule below catches the three calls
        // whatever their method or path under vpn.
        rig.api.clearRules();
        rig.api.on(
            "*", "/api/v1/vpn/*",
            TestHttpServer::Answer::json(503, QJsonObject{{"message", "down"}, {"code", "NO_SERVER_AVAILABLE"}}));
        // Attached before the call, since a spy records just the signals sent after it was
        // created.
        QSignalSpy toasts(&ToastNotifications::instance(), &ToastNotifications::toastRequested);
        try {
            if (call == 0)
                runTask(TunnelApi::instance().provision(std::nullopt));
            else if (call == 1)
                runTask(TunnelApi::instance().heartbeat());
            else
                runTask(TunnelApi::instance().disconnect());
            // Reached when nothing was thrown; it then ends the test as failed.
            QFAIL("an error answer must fail");
        } catch (const Failure& failure) {
            QVERIFY(failure.isApi());
            // The code comes from the answer's body, so callers can tell causes apart that share
            // status 503.
            QCOMPARE(failure.code(), QStringLiteral("NO_SERVER_AVAILABLE"));
        }
        // Checked after the catch block, when the failure has been fully handled.
        QCOMPARE(toasts.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTunnelApi)
#include "tst_tunnel_api.moc"
