/*
 * Runs the device identity and device registration services against an ApiTestEnv, which supplies
 * the service registry, the local store and a scripted HTTP server. A test first puts a
 * DeviceInfoService built on FixedPlatform into the registry, so that the payload's inputs are
 * known, and then initializes it or lets registration use it. From there the checks follow the
 * data outwards: the generated id, the payload built from it, the request the server saw, and the
 * device id left in SessionStore. The registry and the session are shared through instance()
 * calls, so each test builds its own environment before touching a service.
 */
#include "core/services/auth/session_store.h"
#include "core/services/device/device_info_service.h"
#include "core/services/device/device_service.h"
#include "core/storage/local_store.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {
// Package information and OS text as a test chooses them.
class FixedPlatform final : public DeviceInfoPlatform {
public:
    // Stays as PackageInfo constructs it unless a test assigns a member, which is how payload()
    // reaches the fallback values.
    PackageInfo package;
    QString os = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    QCoro::Task<PackageInfo> packageInfo() override { co_return package; }
    QString osVersionText() const override { return os; }
    QString osName() const override { return QStringLiteral("linux"); }
};

// Registers a new service over the given platform and returns it through instance(), the same
// lookup the rest of the test uses. Calling it a second time in one environment stands for a
// restart of the application.
DeviceInfoService& useDeviceInfo(ApiTestEnv& env, std::shared_ptr<FixedPlatform> platform)
{
    env.services.replace(std::make_unique<DeviceInfoService>(platform));
    return DeviceInfoService::instance();
}
} // namespace

class TestDeviceIdentity : public QObject {
    Q_OBJECT
private slots:
    void uuidLayout()
    {
        // Only the third group has a fixed digit, the version 4. The fourth group takes any hex
        // digit here, although standard version 4 UUIDs allow just 8, 9, a or b there.
        static const QRegularExpression layout(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        QSet<QChar> fourthGroupFirst;
        // A generator limited to 8-b could never show more than four different digits, while 400
        // even draws from sixteen make four or fewer practically impossible. The check after the
        // loop therefore does not depend on luck.
        for (int i = 0; i < 400; ++i) {
            const QString id = DeviceInfoService::_generateUuid();
            QVERIFY2(layout.match(id).hasMatch(), qPrintable(id));
            // Index 19 is the start of the fourth group: 8 + 1 + 4 + 1 + 4 + 1 characters come
            // before it.
            fourthGroupFirst.insert(id.at(19));
        }
        // The fourth group's first digit is as random as the others, not limited to 8-b.
        QVERIFY(fourthGroupFirst.size() > 4);
    }

    void installationIdIsMadeOnceAndKept()
    {
        ApiTestEnv env;
        auto platform = std::make_shared<FixedPlatform>();
        QCoro::waitFor(useDeviceInfo(env, platform).initialize());
        const QString first = DeviceInfoService::instance().installationId();
        QCOMPARE(first.size(), 36);
        // Index 14 follows 8 + 1 + 4 + 1 characters and so holds the version digit.
        QCOMPARE(first.at(14), QLatin1Char('4'));
        // Reopening the store and replacing the service leaves storage as the place the first id
        // can come back from. An id kept only in memory would differ after this.
        env.store.reopen();
        QCoro::waitFor(useDeviceInfo(env, platform).initialize());
        QCOMPARE(DeviceInfoService::instance().installationId(), first);
    }

    void payload_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("os");
        QTest::addColumn<int>("appBuild");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("osVersion");
        // 2 spaces, 61 x, 3 spaces and 14 y make 80 characters. The first 64 are 2 spaces, the x
        // run and 1 space, which trim to 61 x. Trimming only before the cut would leave spaces at
        // the end.
        const QString long80 = QStringLiteral("  ") + QString(61, QLatin1Char('x')) + QStringLiteral("   ")
            + QString(14, QLatin1Char('y'));
        QTest::newRow("build 42") << "42"
                                  << "1.2.3"
                                  << " Debian 12 " << 42 << "1.2.3"
                                  << "Debian 12";
        QTest::newRow("empty build") << ""
                                     << ""
                                     << "Debian" << 1 << "0.0.0"
                                     << "Debian";
        // A build number that is only partly numeric is not read as 12; it falls back to 1 just as
        // a missing one does.
        QTest::newRow("build 12a") << "12a"
                                   << "1.0"
                                   << "Debian" << 1 << "1.0"
                                   << "Debian";
        QTest::newRow("80 characters cut to 64 and trimmed")
            << "3"
            << "1.0" << long80 << 3 << "1.0" << QString(61, QLatin1Char('x'));
    }
    void payload()
    {
        QFETCH(QString, build);
        QFETCH(QString, version);
        QFETCH(QString, os);
        ApiTestEnv env;
        auto platform = std::make_shared<FixedPlatform>();
        // An empty column means "do not assign", so the row sees the platform's starting value,
        // not a value set to empty text.
        if (!build.isEmpty())
            platform->package.buildNumber = build;
        if (!version.isEmpty())
            platform->package.version = version;
        platform->os = os;
        auto& info = useDeviceInfo(env, platform);
        QCoro::waitFor(info.initialize());
        const QJsonObject p = info.devicePayload();
        QTEST(p.value("appBuild").toInt(), "appBuild");
        QTEST(p.value("appVersion").toString(), "appVersion");
        QTEST(p.value("osVersion").toString(), "osVersion");
        QCOMPARE(p.value("platform").toString(), QStringLiteral("DESKTOP"));
        QCOMPARE(p.value("model").toString(), QStringLiteral("linux"));
        QCOMPARE(p.value("installationId").toString(), info.installationId());
        // QJsonValue reports its numbers as doubles, so this pins the build to a JSON number and
        // not to text.
        QVERIFY(p.value("appBuild").isDouble());
    }

    void registration_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("storedId");
        // The scripted answer carries an id on purpose: had a request gone out, "d9" could turn up
        // in the session and the row would fail.
        QTest::newRow("signed out sends nothing")
            << false << QJsonValue(QJsonObject{{"data", QJsonObject{{"id", "d9"}}}}) << "";
        QTest::newRow("numeric id stored as text")
            << true << QJsonValue(QJsonObject{{"data", QJsonObject{{"id", 77}}}}) << "77";
        QTest::newRow("no id keeps the stored one")
            << true << QJsonValue(QJsonObject{{"data", QJsonObject{}}}) << "old";
        QTest::newRow("data not an object") << true << QJsonValue(QJsonObject{{"data", QJsonArray{1}}}) << "old";
    }
    void registration()
    {
        QFETCH(bool, signedIn);
        QFETCH(QJsonValue, body);
        ApiTestEnv env;
        useDeviceInfo(env, std::make_shared<FixedPlatform>());
        // The "old" given here is the device id the last two rows expect to survive an answer
        // without a usable id.
        if (signedIn)
            env.signIn(QStringLiteral("old"));
        env.server.on("POST", "/api/v1/devices", TestHttpServer::Answer::json(201, body));
        const auto id = awaitTask(DeviceService::instance().registerDevice());
        QCOMPARE(env.server.count("/api/v1/devices"), signedIn ? 1 : 0);
        // A session without a device id reads as empty text, which is what the signed-out row
        // expects.
        QTEST(SessionStore::instance().deviceId().value_or(QString()), "storedId");
        if (signedIn)
            QCOMPARE(env.server.last().json().toObject().value("platform").toString(), QStringLiteral("DESKTOP"));
        else
            QVERIFY(!id);
    }

    void failedRegistrationIsLoggedNotThrown()
    {
        ApiTestEnv env;
        useDeviceInfo(env, std::make_shared<FixedPlatform>());
        env.signIn();
        env.server.on("POST", "/api/v1/devices", TestHttpServer::Answer::json(500, QJsonObject{}));
        // Has to be set up before the call. QTest also fails the test when an announced message
        // never arrives, so this checks the logging as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Devices: registration failed"));
        QVERIFY(!awaitTask(DeviceService::instance().registerDevice()));
        QCOMPARE(env.toastCount(), 0);
    }

    void listAndRemove()
    {
        ApiTestEnv env;
        env.signIn();
        // One object and one stray string: the list must drop the string without failing, turn the
        // numeric id into "5" and put the platform in capitals.
        env.server.on(
            "GET", "/api/v1/devices",
            TestHttpServer::Answer::json(
                200,
                QJsonObject{
                    {"data", QJsonArray{QJsonObject{{"id", 5}, {"current", true}, {"platform", "linux"}}, "junk"}}}));
        env.server.on("DELETE", "/api/v1/devices/*", TestHttpServer::Answer::empty(204));
        const auto devices = awaitTask(DeviceService::instance().list());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].id, QStringLiteral("5"));
        QVERIFY(devices[0].current);
        QCOMPARE(devices[0].platform, QStringLiteral("LINUX"));
        QCoro::waitFor(DeviceService::instance().remove(devices[0].id));
        QCOMPARE(env.server.last().path, QStringLiteral("/api/v1/devices/5"));
    }

    void devicePathKeepsIdInOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "abc-1"
                               << "/api/v1/devices/abc-1";
        // Dots need no escaping in a path, but each slash becomes %2F. Left as they are, the
        // slashes would make several segments and the request would address something other than a
        // device.
        QTest::newRow("slashes and dots") << "../../me"
                                          << "/api/v1/devices/..%2F..%2Fme";
        QTest::newRow("query") << "1?all=true"
                               << "/api/v1/devices/1%3Fall%3Dtrue";
    }
    void devicePathKeepsIdInOneSegment()
    {
        QFETCH(QString, id);
        QTEST(DeviceService::devicePath(id), "path");
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_device_identity.moc"
