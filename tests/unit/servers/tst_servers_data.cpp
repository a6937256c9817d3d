/*
 * Runs the server use cases end to end, from the service locator through the API client to a
 * scripted HTTP server and the local store. Each test creates an ApiTestEnv first, and several
 * then replace the answer for the same path to play out a sequence of fetches. The catalogue tests
 * follow three things that must stay consistent: the list returned, the list stored under servers
 * and the tag stored under serversEtag. The remaining tests cover the recommended server and the
 * last connected one.
 */
#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/storage/local_store.h"
#include "features/servers/domain/usecases/get_connected_server_usecase.h"
#include "features/servers/domain/usecases/get_recommended_server_usecase.h"
#include "features/servers/domain/usecases/get_vpn_servers_usecase.h"
#include "features/servers/domain/usecases/save_connected_server_usecase.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {
const QString kServersPath = QStringLiteral("/api/v1/servers");

QJsonObject serverJson(const QString& id, int load = 10)
{
    return QJsonObject{{"id", id},
                       {"name", id.toUpper()},
                       {"country", QJsonObject{{"code", "DE"}, {"name", "Germany"}}},
                       {"loadPercent", load}};
}

// Wraps the list in the data envelope. The ETag header is sent only when a tag is given, so
// leaving it out plays a service that stops tagging its answers.
TestHttpServer::Answer catalogue(const QJsonArray& servers, const QByteArray& etag = {})
{
    auto answer = TestHttpServer::Answer::json(200, QJsonObject{{"data", servers}});
    return etag.isEmpty() ? answer : answer.withHeader("ETag", etag);
}

Result<QList<VpnServerEntity>> fetch()
{
    return awaitTask(sl.get<GetVpnServersUseCase>()(NoParams{}));
}

QStringList ids(const QList<VpnServerEntity>& servers)
{
    QStringList out;
    for (const auto& s : servers)
        out << s.id();
    return out;
}

QJsonValue stored(const char* key)
{
    return LocalStore::instance().get(QString::fromLatin1(key));
}
} // namespace

class TestServersData : public QObject {
    Q_OBJECT
private slots:
    void fetchStoresListAndEtagThenRevalidates()
    {
        ApiTestEnv env;
        // The number 7 and the text x are skipped without failing the list, which leaves a, b and
        // c.
        env.server.on("GET", kServersPath,
                      catalogue({serverJson("a"), 7, "x", serverJson("b"), serverJson("c")}, "\"v1\""));
        auto first = fetch();
        QVERIFY(first.isOk());
        QCOMPARE(ids(first.value()), (QStringList{"a", "b", "c"}));
        QCOMPARE(env.server.last().query.queryItemValue("protocol"), QStringLiteral("wireguard"));
        QVERIFY(!env.server.last().hasHeader("If-None-Match"));
        QCOMPARE(stored("serversEtag").toString(), QStringLiteral("\"v1\""));
        // The stored text is written from the parsed records, not copied from the response:
        // hostname is null here although the service did not send it.
        QVERIFY(stored("servers").toString().startsWith(
            QStringLiteral("[{\"id\":\"a\",\"name\":\"A\",\"hostname\":null,")));

        // A 304 carries no body, so the second list has to come from the store.
        env.server.on("GET", kServersPath, TestHttpServer::Answer::empty(304));
        auto second = fetch();
        QCOMPARE(env.server.last().header("If-None-Match"), QByteArray("\"v1\""));
        QVERIFY(second.isOk());
        QCOMPARE(ids(second.value()), (QStringList{"a", "b", "c"}));
    }

    void answerWithoutEtagClearsStoredEtag()
    {
        ApiTestEnv env;
        env.server.on("GET", kServersPath, catalogue({serverJson("a")}, "v1"));
        QVERIFY(fetch().isOk());
        env.server.on("GET", kServersPath, catalogue({serverJson("b")}));
        QVERIFY(fetch().isOk());
        // The list is now b, while v1 described a. Keeping v1 would let a later 304 confirm a list
        // it was never issued for.
        QVERIFY(!LocalStore::instance().contains(QStringLiteral("serversEtag")));
        QVERIFY(fetch().isOk());
        QVERIFY(!env.server.last().hasHeader("If-None-Match"));
    }

    void etagWithoutReadableListIsNotSent_data()
    {
        QTest::addColumn<QString>("servers");
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("not an array") << R"({"id":"a"})";
        // This row is well-formed JSON, but protocols given as text makes reading the record fail,
        // so the whole entry counts as unreadable.
        QTest::newRow("bad record") << R"([{"id":"a","protocols":"wireguard"}])";
    }
    void etagWithoutReadableListIsNotSent()
    {
        QFETCH(QString, servers);
        ApiTestEnv env;
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("servers"), servers));
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("serversEtag"), QStringLiteral("v1")));
        // A service that answers 304 regardless: the unreadable entry yields an empty list.
        env.server.on("GET", kServersPath, TestHttpServer::Answer::empty(304));
        // Must be registered before the fetch. QTest fails the test if the expected warning does
        // not appear, so this line asserts the warning as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Servers Remote DataSource: bad cache"));
        auto result = fetch();
        QVERIFY(!env.server.last().hasHeader("If-None-Match"));
        QVERIFY(result.isOk());
        QVERIFY(result.value().isEmpty());
        QCOMPARE(stored("servers").toString(), servers); // left as it was
    }

    void failureFallsBackToCache_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("status");
        QTest::newRow("first run, error status") << false << 503;
        QTest::newRow("cached, error status") << true << 503;
        QTest::newRow("cached, not found") << true << 404;
    }
    void failureFallsBackToCache()
    {
        QFETCH(bool, cached);
        QFETCH(int, status);
        ApiTestEnv env;
        if (cached) {
            // The order c, a, b is not alphabetical, so the check below shows that the cache keeps
            // the service's order.
            env.server.on("GET", kServersPath, catalogue({serverJson("c"), serverJson("a"), serverJson("b")}, "v1"));
            QVERIFY(fetch().isOk());
        }
        env.server.on("GET", kServersPath, TestHttpServer::Answer::json(status, QJsonObject{{"message", "down"}}));
        auto result = fetch();
        // The toast appears even when the cache then supplies a successful result; the earlier
        // successful fetch adds none.
        QCOMPARE(env.toastCount(), 1); // the client's error toast, before the data source sees the failure
        if (cached) {
            QVERIFY(result.isOk());
            QCOMPARE(ids(result.value()), (QStringList{"c", "a", "b"}));
        } else {
            QVERIFY(result.isFailure());
            QVERIFY(result.failure().isApi());
            QCOMPARE(result.failure().statusCode(), status);
        }
    }

    void noConnectionWithoutCacheIsTheClientsFailure()
    {
        ApiTestEnv env;
        // Listening briefly makes the system pick a free port. Once it is closed nothing is
        // expected to accept there, so the request fails to connect without needing an outside
        // network.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        ApiClient::Settings settings;
        settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings));
        auto result = fetch();
        QVERIFY(result.isFailure());
        QVERIFY(!result.failure().isUnknown() || !result.failure().message().isEmpty());
    }

    void malformedRecordIsUnknownFailure()
    {
        ApiTestEnv env;
        // Unlike a non-object entry, which is skipped, an object with a badly typed field fails
        // the whole fetch, and the message names the field.
        env.server.on("GET", kServersPath, catalogue({QJsonObject{{"id", "a"}, {"protocols", "wireguard"}}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Servers Remote DataSource: "));
        auto result = fetch();
        QVERIFY(result.isFailure());
        QVERIFY(result.failure().isUnknown());
        QVERIFY(result.failure().message().contains(QStringLiteral("protocols")));
    }

    void recommended_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("id");
        // An empty id in a row means that no server is expected. The record may sit under data or
        // be the body itself; an empty object in either place, or an array body, is a successful
        // answer without a server.
        QTest::newRow("enveloped") << QJsonValue(QJsonObject{{"data", serverJson("r")}}) << "r";
        QTest::newRow("bare") << QJsonValue(serverJson("r")) << "r";
        QTest::newRow("empty data") << QJsonValue(QJsonObject{{"data", QJsonObject{}}}) << "";
        QTest::newRow("empty body") << QJsonValue(QJsonObject{}) << "";
        QTest::newRow("array") << QJsonValue(QJsonArray{serverJson("r")}) << "";
    }
    void recommended()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QString, id);
        ApiTestEnv env;
        env.server.on("GET", "/api/v1/servers/recommended", TestHttpServer::Answer::json(200, body));
        auto result = awaitTask(sl.get<GetRecommendedServerUseCase>()(NoParams{}));
        QVERIFY(result.isOk());
        QCOMPARE(result.value().has_value(), !id.isEmpty());
        if (result.value())
            QCOMPARE(result.value()->id(), id);
        QVERIFY(env.server.last().query.isEmpty());
    }

    void connectedServerRoundTrip()
    {
        ApiTestEnv env;
        auto none = awaitTask(sl.get<GetConnectedServerUseCase>()(NoParams{}));
        QVERIFY(none.isOk());
        // Nothing saved is a success with an empty value, not a failure.
        QVERIFY(!none.value());

        const auto server = VpnServerEntity::fromJson(serverJson("de-1", 33));
        auto saved = awaitTask(sl.get<SaveConnectedServerUseCase>()(server));
        QVERIFY(saved.isOk() && saved.value());
        // Reopening the store between save and read means that a record kept only in memory would
        // not be found.
        env.store.reopen();
        auto back = awaitTask(sl.get<GetConnectedServerUseCase>()(NoParams{}));
        QVERIFY(back.isOk() && back.value());
        // Compared as text because == tells records apart by identity, and the one read back is
        // new.
        QCOMPARE(back.value()->toJsonText(), server.toJsonText());
    }

    void unreadableConnectedServerIsUnknownFailure_data()
    {
        QTest::addColumn<QJsonValue>("value");
        // The rows cover three ways to be unreadable: valid JSON that is not an object, text that
        // is not JSON, and a value that is not text at all.
        QTest::newRow("array text") << QJsonValue("[1]");
        QTest::newRow("not JSON") << QJsonValue("nope");
        QTest::newRow("a boolean") << QJsonValue(true);
    }
    void unreadableConnectedServerIsUnknownFailure()
    {
        QFETCH(QJsonValue, value);
        ApiTestEnv env;
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("server"), value));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Servers Local DataSource: "));
        auto result = awaitTask(sl.get<GetConnectedServerUseCase>()(NoParams{}));
        QVERIFY(result.isFailure());
        // Unlike the catalogue, where an unreadable entry can end as an empty list, a broken
        // connected server is reported to the caller.
        QVERIFY(result.failure().isUnknown());
    }
};

QTEST_GUILESS_MAIN(TestServersData)
#include "tst_servers_data.moc"
