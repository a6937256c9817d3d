/*
 * Checks how a Bootstrap record is read from JSON and how BootstrapService keeps it up to date.
 * The parsing tests feed JSON text through parse() or Bootstrap::asInt() and compare the result
 * with build defaults. The service tests set up an ApiTestEnv, prepare the stored "bootstrap" text
 * and its "bootstrapEtag", choose the server's answer, then run initialize() or refresh(). The two
 * stored keys belong together: a usable cached document lets its tag go out as If-None-Match, and
 * a 304 then leaves the document in force. The environment, store contents and server answer have
 * to be ready before the service starts its work.
 */
#include "build_settings.h"
#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/storage/local_store.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kPath = QStringLiteral("/api/v1/bootstrap");

// Builds the bare record. One test serves it inside a "data" object and another serves it as the
// whole body, so between them they show that the service accepts both shapes.
QJsonObject maintenanceDoc(const QString& message)
{
    return QJsonObject{{"maintenance", QJsonObject{{"enabled", true}, {"message", message}}}};
}

// Text that is not valid JSON, or whose root is not an object, ends up here as an empty object. A
// typing slip in a data row would therefore look like the "empty" row instead of raising a parse
// error.
Bootstrap parse(const QByteArray& json)
{
    return Bootstrap::fromJson(QJsonDocument::fromJson(json).object());
}
} // namespace

class TestBootstrap : public QObject {
    Q_OBJECT
private slots:
    void readRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<bool>("updateRequired");
        QTest::addColumn<QString>("privacyUrl");
        QTest::addColumn<QString>("method");
        // The expected default comes from the build's own constant, so the rows hold whatever URL
        // a build is configured with.
        const QString defaultPrivacy = QString::fromUtf8(BuildSettings::privacyUrl);
        QTest::newRow("empty") << QByteArray("{}") << false << false << defaultPrivacy << "";
        // The text "true" and the number 1 must both leave their switch off: a loosely typed value
        // cannot put the application into maintenance or force an update.
        QTest::newRow("only boolean true switches")
            << QByteArray(R"({"maintenance":{"enabled":"true"},"update":{"required":1}})") << false << false
            << defaultPrivacy << "";
        QTest::newRow("switched on") << QByteArray(R"({"maintenance":{"enabled":true},"update":{"required":true}})")
                                     << true << true << defaultPrivacy << "";
        QTest::newRow("legal null keeps default")
            << QByteArray(R"({"legal":{"privacyUrl":null}})") << false << false << defaultPrivacy << "";
        QTest::newRow("legal given") << QByteArray("{\"legal\":{\"privacyUrl\":\"https://x/p\"}}") << false << false
                                     << "https://x/p"
                                     << "";
        // An array, a string, a number and a null stand where objects belong. Each is read as if
        // the sub-record were absent, so one malformed part does not spoil the whole document.
        QTest::newRow("sub-records of the wrong type")
            << QByteArray(R"({"maintenance":[1],"legal":"x","security":7,"update":null})") << false << false
            << defaultPrivacy << "";
        QTest::newRow("attestation") << QByteArray(
            R"({"security":{"attestation":{"required":true,"method":"TURNSTILE"}}})")
                                     << false << false << defaultPrivacy << "TURNSTILE";
        // Unlike the switches, the method is converted leniently: the number 7 arrives as the text
        // "7".
        QTest::newRow("method as number")
            << QByteArray(R"({"security":{"attestation":{"method":7}}})") << false << false << defaultPrivacy << "7";
    }
    void readRules()
    {
        QFETCH(QByteArray, json);
        const Bootstrap b = parse(json);
        QTEST(b.maintenance.enabled, "maintenance");
        QTEST(b.update.required, "updateRequired");
        QTEST(b.legal.privacyUrl, "privacyUrl");
        // The method is optional, and value_or() folds a missing one into empty text. The rows
        // expecting "" therefore do not tell an absent method from an empty one.
        QTEST(b.security.method.value_or(QString()), "method");
    }

    void emptyObjectIsTheDefaults()
    {
        QCOMPARE(parse("{}"), Bootstrap());
        // A date that cannot be read leaves updatedAt without a value, not with an invalid
        // QDateTime.
        QVERIFY(!parse(R"({"updatedAt":"yesterday"})").updatedAt);
        // The arrow needs updatedAt to hold a value, so this line also relies on the milliseconds
        // form being parsed. toUTC() puts both sides in the same time zone before they are
        // compared.
        QCOMPARE(parse("{\"updatedAt\":\"2026-03-01T10:00:00.000Z\"}").updatedAt->toUTC(),
                 QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    }

    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. Numeric text is converted, while
    // other text and null give the fallback, which asInt() below passes as 5.
    void asInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("expected");
        QTest::newRow("3.9") << QByteArray("3.9") << 3;
        QTest::newRow("-3.9") << QByteArray("-3.9") << -3;
        QTest::newRow("text 42") << QByteArray("\"42\"") << 42;
        QTest::newRow("text not a number") << QByteArray("\"x\"") << 5;
        QTest::newRow("null") << QByteArray("null") << 5;
    }
    void asInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, expected);
        // The value is wrapped in an array because a JSON document in Qt has an array or an object
        // as its root; at(0) takes it out again.
        QCOMPARE(Bootstrap::asInt(QJsonDocument::fromJson("[" + json + "]").array().at(0), 5), expected);
    }

    void refreshAcceptsStoresAndNotifies()
    {
        ApiTestEnv env;
        env.server.on("GET", kPath,
                      TestHttpServer::Answer::json(200, QJsonObject{{"data", maintenanceDoc("back soon")}})
                          .withHeader("ETag", "\"b1\""));
        BootstrapService service;
        // The spy is attached before initialize(), otherwise the one expected signal could be
        // emitted before anyone counts it.
        QSignalSpy changed(&service, &BootstrapService::changed);
        QCoro::waitFor(service.initialize());
        QVERIFY(service.config().maintenance.enabled);
        QCOMPARE(changed.count(), 1);
        const auto request = env.server.last();
        QCOMPARE(request.query.queryItemValue("platform"), QStringLiteral("DESKTOP"));
        QVERIFY(!request.query.queryItemValue("build").isEmpty());
        // Nothing is cached on the first run, so there is no tag to send and the request must be
        // unconditional.
        QVERIFY(!request.hasHeader("If-None-Match"));
        // The tag is stored with its quotation marks, exactly as the header carried it, because
        // the next run has to send back the same bytes.
        QCOMPARE(LocalStore::instance().get("bootstrapEtag").toString(), QStringLiteral("\"b1\""));

        // Next run: the cache is in force before the network answers 304.
        env.store.reopen();
        env.server.on("GET", kPath, TestHttpServer::Answer::empty(304));
        // A second service stands for the next start of the program. It shares no members with the
        // first, so what it knows must come from the reopened store.
        BootstrapService next;
        QSignalSpy nextChanged(&next, &BootstrapService::changed);
        QCoro::waitFor(next.initialize());
        QCOMPARE(env.server.last().header("If-None-Match"), QByteArray("\"b1\""));
        QCOMPARE(next.config().maintenance.message, std::optional<QString>("back soon"));
        // The 304 brought nothing new, and taking the cached record into use during initialize()
        // is not announced as a change either.
        QCOMPARE(nextChanged.count(), 0);
    }

    // The 200 rows matter most: an empty object, empty data or an array is not taken as a
    // document. If {} were accepted, it would reset maintenance to its default of off and fail the
    // check on the cached record.
    void nothingChangesWithoutANewDocument_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("not modified") << 304 << QJsonValue();
        QTest::newRow("empty object") << 200 << QJsonValue(QJsonObject{});
        QTest::newRow("empty data") << 200 << QJsonValue(QJsonObject{{"data", QJsonObject{}}});
        QTest::newRow("array") << 200 << QJsonValue(QJsonArray{1});
        QTest::newRow("error status") << 503 << QJsonValue(QJsonObject{{"message", "x"}});
    }
    void nothingChangesWithoutANewDocument()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        ApiTestEnv env;
        // The cached document is saved as JSON text, the form the service reads back. It and its
        // tag must be in the store before initialize() runs.
        QCoro::waitFor(
            LocalStore::instance().put("bootstrap", QString::fromUtf8(QJsonDocument(maintenanceDoc("m")).toJson())));
        QCoro::waitFor(LocalStore::instance().put("bootstrapEtag", QStringLiteral("e0")));
        env.server.on("GET", kPath,
                      body.isUndefined() ? TestHttpServer::Answer::empty(status)
                                         : TestHttpServer::Answer::json(status, body));
        BootstrapService service;
        QSignalSpy changed(&service, &BootstrapService::changed);
        // The message has to be announced before it is logged, and QTest fails the test if it
        // never comes. It is therefore expected just for the 503 row.
        if (status >= 400)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Bootstrap: refresh failed, keeping current config"));
        QCoro::waitFor(service.initialize());
        QVERIFY(service.config().maintenance.enabled); // the cached record stays
        QCOMPARE(changed.count(), 0);
        QCOMPARE(LocalStore::instance().get("bootstrapEtag").toString(), QStringLiteral("e0"));
        QCOMPARE(env.toastCount(), 0); // silent
    }

    void unreachableApiKeepsDefaults()
    {
        ApiTestEnv env;
        ApiClient::Settings settings;
        settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
        // The client for a loopback port where nothing is expected to listen is registered before
        // the service exists, so the refresh goes through it and fails to connect.
        sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings));
        BootstrapService service;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Bootstrap: refresh failed, keeping current config"));
        // A failed refresh still resolves to a config, here the untouched defaults, so callers
        // need no separate error path.
        const Bootstrap after = awaitTask(service.refresh());
        QCOMPARE(after, Bootstrap());
    }

    void badCacheKeepsDefaultsAndDoesNotSendItsEtag()
    {
        ApiTestEnv env;
        QCoro::waitFor(LocalStore::instance().put("bootstrap", QStringLiteral("not json")));
        QCoro::waitFor(LocalStore::instance().put("bootstrapEtag", QStringLiteral("e0")));
        // This answer carries no ETag, which is what the last check of this test depends on.
        env.server.on("GET", kPath, TestHttpServer::Answer::json(200, maintenanceDoc("fresh")));
        BootstrapService service;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Bootstrap: bad cache, using defaults"));
        QCoro::waitFor(service.initialize());
        // Without the document the ETag stands for nothing: the request is unconditional and
        // the fresh document arrives.
        QVERIFY(!env.server.last().hasHeader("If-None-Match"));
        QCOMPARE(service.config().maintenance.message, std::optional<QString>("fresh"));
        QCOMPARE(LocalStore::instance().get("bootstrap").toString().contains("fresh"), true);
        // The old "e0" must be gone once the fresh document is stored. Kept, it would pair the new
        // document with a tag that belonged to another one, and a later 304 could confirm the
        // wrong content.
        QVERIFY(!LocalStore::instance().contains("bootstrapEtag")); // the answer had none
    }
};

QTEST_GUILESS_MAIN(TestBootstrap)
#include "tst_bootstrap.moc"
