// The test bridge of the running client: who may connect, what it refuses, and that a bad
// request never ends the conversation or the program.
#include "app_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Past the bridge's 64 KiB bound on a request line.
constexpr qsizetype overlongLine = 64 * 1024 + 10;
// A plain caption of the first screen a fresh profile settles on.
const QString label = QStringLiteral("page:onboarding/onboardingEyebrow");
} // namespace

// Drives one running client through its bridge socket and checks what the bridge answers and what
// it refuses. One session is launched before the first case and shared by all of them, so a case
// has to leave the client as it found it. Each data function feeds rows to the case of the same
// name. After bad requests and floods, a plain read of the Router path shows that the shared
// connection still works. Cases that expect a connection to be closed open their own, so the
// shared one is not lost.
class TestTestBridge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot();
        _session = std::make_unique<AppSession>();
        LAUNCH_APP(*_session);
        // Later cases click this caption, change it and expect the onboarding route, so none may
        // start before it is visible.
        QVERIFY_BRIDGE(bridge().waitForValue(label, QStringLiteral("visible"), true));
    }
    // Qt Test calls this after every case and every data row, while the outcome of that row can
    // still be asked for.
    void cleanup() { _session->keepArtifactsIfFailed(); }
    void cleanupTestCase() { _session.reset(); }

    void socketBelongsToItsUserAlone()
    {
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(_session->app().socketPath()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        // The mask drops the file type bits, leaving the permissions: 0600 lets the owner read and
        // write, and gives group and others nothing.
        QCOMPARE(status.st_mode & 0777, 0600u);
        QCOMPARE(status.st_uid, ::geteuid());
    }

    void badRequestIsAnsweredWithAnError_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("not json") << QByteArray("click page:splash");
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("unknown command") << QByteArray("{\"id\":1,\"cmd\":\"format\"}");
        QTest::newRow("no path") << QByteArray("{\"id\":2,\"cmd\":\"click\"}");
        // Splitting "a//b" at the slashes leaves an empty step between a and b.
        QTest::newRow("empty step") << QByteArray("{\"id\":3,\"cmd\":\"find\",\"path\":\"a//b\"}");
        QTest::newRow("open filter") << QByteArray("{\"id\":4,\"cmd\":\"find\",\"path\":\"a[visible=true\"}");
        QTest::newRow("path and singleton")
            << QByteArray("{\"id\":5,\"cmd\":\"get\",\"path\":\"a\",\"singleton\":\"Router\",\"property\":\"path\"}");
        QTest::newRow("no such singleton")
            << QByteArray("{\"id\":6,\"cmd\":\"get\",\"singleton\":\"Nowhere\",\"property\":\"path\"}");
        QTest::newRow("no such property")
            << QByteArray("{\"id\":7,\"cmd\":\"get\",\"singleton\":\"Router\",\"property\":\"colour\"}");
        QTest::newRow("read-only property")
            << QByteArray("{\"id\":8,\"cmd\":\"set\",\"singleton\":\"Router\",\"property\":\"path\",\"value\":\"/x\"}");
        QTest::newRow("signal is no method")
            << QByteArray("{\"id\":9,\"cmd\":\"invoke\",\"singleton\":\"Router\",\"method\":\"changed\"}");
        QTest::newRow("unknown key") << QByteArray("{\"id\":10,\"cmd\":\"keys\",\"keys\":[\"Hyperspace\"]}");
        QTest::newRow("timeout out of range")
            << QByteArray("{\"id\":11,\"cmd\":\"wait\",\"path\":\"x\",\"timeoutMs\":0}");
        QTest::newRow("arguments not plain")
            << QByteArray("{\"id\":12,\"cmd\":\"invoke\",\"singleton\":\"Router\",\"method\":\"go\",\"args\":[{}]}");
        QTest::newRow("binary") << QByteArray("\x01\xff\xfe{\"cmd\"", 8);
    }
    void badRequestIsAnsweredWithAnError()
    {
        QFETCH(QByteArray, line);
        // An answer that is not JSON becomes an empty object here, whose "ok" is undefined rather
        // than false, so silence or garbage fails the case too.
        const QJsonObject answer = QJsonDocument::fromJson(bridge().exchange(line)).object();
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
        // The conversation goes on.
        QVERIFY_BRIDGE(bridge().getSingleton(QStringLiteral("Router"), QStringLiteral("path")));
    }

    void overlongLineEndsOnlyItsConnection()
    {
        BridgeClient other;
        QString failure;
        QVERIFY2(other.connectTo(_session->app().socketPath(), &failure), qPrintable(failure));
        // Sends 65546 bytes, ten past 64 KiB, on a connection of its own; the error must still
        // arrive there before that connection is given up.
        const QJsonObject answer = QJsonDocument::fromJson(other.exchange(QByteArray(overlongLine, 'x'))).object();
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY_BRIDGE(bridge().getSingleton(QStringLiteral("Router"), QStringLiteral("path")));
    }

    // The bounds hold while a request is being answered: a wait that never ends is no way
    // around them.
    void floodBehindAWaitEndsItsConnection_data()
    {
        QTest::addColumn<QByteArray>("flood");
        QTest::addColumn<QString>("reason");
        QTest::newRow("line without its end") << QByteArray(overlongLine, 'x') << "request line too long";
        QByteArray queue;
        // Each line is 61440 spaces and a newline, so it stays under the 65536-byte line bound.
        // Only the pile of 20 lines, about 1.2 MB, can trigger the refusal.
        for (int i = 0; i < 20; ++i)
            queue += QByteArray(60 * 1024, ' ') + '\n';
        QTest::newRow("queue of lines") << queue << "too many requests queued";
    }
    void floodBehindAWaitEndsItsConnection()
    {
        QFETCH(QByteArray, flood);
        QFETCH(QString, reason);
        // A raw socket is used because the flood must follow the first request without waiting for
        // its answer, which an exchange would do.
        QLocalSocket other;
        other.connectToServer(_session->app().socketPath());
        QVERIFY(other.waitForConnected(BridgeClient::answerLimitMs));
        // The route never becomes "/nowhere" in this test, so the request stays pending for up to
        // five minutes, far longer than the flood needs to arrive.
        other.write(
            R"({"id":1,"cmd":"wait","singleton":"Router","property":"path","value":"/nowhere","timeoutMs":300000})"
            "\n");
        other.write(flood);
        QByteArray received;
        QDeadlineTimer deadline(BridgeClient::answerLimitMs);
        // Runs until the bridge hangs up or the time is spent. The floor of 1 ms covers a deadline
        // that expires between the check and the call.
        while (other.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            other.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            received += other.readAll();
        }
        // Picks up bytes that came in together with the disconnect, after the last read in the
        // loop.
        received += other.readAll();
        QCOMPARE(other.state(), QLocalSocket::UnconnectedState);
        // The text must parse as one document, so an extra answer to the pending wait would also
        // leave this object empty and fail the case.
        const QJsonObject answer = QJsonDocument::fromJson(received.trimmed()).object();
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), reason);
        // The log comes from another process and may lag behind the closed socket, so it is polled
        // for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(_session->clientLog().contains(QStringLiteral("Bridge: connection closed, ") + reason),
                                 10000);
        QVERIFY_BRIDGE(bridge().getSingleton(QStringLiteral("Router"), QStringLiteral("path")));
    }

    void itemsAreFoundByPathAndFilter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("count");
        QTest::newRow("descendant path") << "appRoot/page:onboarding/onboardingEyebrow" << 1;
        QTest::newRow("any item with a filter") << "*[objectName=onboardingEyebrow][visible=true]" << 1;
        QTest::newRow("filter that fails") << "*[objectName=onboardingEyebrow][visible=false]" << 0;
        QTest::newRow("unknown name") << "page:onboarding/navTheme" << 0;
    }
    void itemsAreFoundByPathAndFilter()
    {
        QFETCH(QString, path);
        QFETCH(int, count);
        const QJsonObject answer = bridge().find(path);
        // Finding nothing is not an error: the rows that expect 0 must pass this check as well.
        QVERIFY_BRIDGE(answer);
        QCOMPARE(answer.value(QStringLiteral("items")).toArray().size(), count);
    }

    void clickIsRefusedForAnItemNoOneCouldClick_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("invisible") << "visible" << QJsonValue(false) << "not visible";
        QTest::newRow("disabled") << "enabled" << QJsonValue(false) << "disabled";
        QTest::newRow("zero-sized") << "width" << QJsonValue(0) << "no size";
        QTest::newRow("off the window") << "anchors.horizontalCenterOffset" << QJsonValue(100000)
                                        << "outside the window";
    }
    void clickIsRefusedForAnItemNoOneCouldClick()
    {
        QFETCH(QString, property);
        QFETCH(QJsonValue, value);
        QFETCH(QString, reason);
        const QJsonValue before = bridge().get(label, property).value(QStringLiteral("value"));
        // The click has to succeed first, so that the later refusal can only come from the changed
        // property.
        QVERIFY_BRIDGE(bridge().click(label));
        QVERIFY_BRIDGE(bridge().set(label, property, value));
        const QJsonObject refused = bridge().click(label);
        // Restored before the result is checked, because a failing QCOMPARE returns at once and
        // would leave the caption altered for the following rows.
        QVERIFY_BRIDGE(bridge().set(label, property, before));
        QCOMPARE(refused.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY2(refused.value(QStringLiteral("error")).toString().contains(reason),
                 qPrintable(refused.value("error").toString()));
    }

    void waitEndsAtItsLimitSayingWhatItSaw()
    {
        // The client stays on onboarding, so the 200 ms run out, and the error must quote the
        // value last seen, "/onboarding".
        const QJsonObject answer =
            bridge().waitForSingleton(QStringLiteral("Router"), QStringLiteral("path"), QStringLiteral("/home"), 200);
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY2(answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("\"/onboarding\"")),
                 qPrintable(answer.value("error").toString()));
    }

    void screenshotIsTheWholeWindow()
    {
        const QImage shot = bridge().screenshot();
        QVERIFY(!shot.isNull());
        const QJsonObject root =
            bridge().find(QStringLiteral("appRoot")).value(QStringLiteral("items")).toArray().first().toObject();
        // Holds when one image pixel stands for one unit of item size.
        QCOMPARE(shot.size(), QSize(root.value("width").toInt(), root.value("height").toInt()));
    }

    // Qt Test runs slots in the order they are declared, so being last lets this cover everything
    // the earlier cases did.
    void noAddressWasOpened()
    {
        const QJsonObject answer = bridge().request({{"cmd", "lastUrl"}});
        QVERIFY_BRIDGE(answer);
        QCOMPARE(answer.value(QStringLiteral("url")).toString(), QString());
    }

private:
    BridgeClient& bridge() { return _session->bridge(); }
    // Set in initTestCase and released in cleanupTestCase; bridge() dereferences it unchecked and
    // is valid only between the two.
    std::unique_ptr<AppSession> _session;
};

// The window belongs to the launched client, so this process needs just a core application.
QTEST_GUILESS_MAIN(TestTestBridge)
#include "tst_test_bridge.moc"
