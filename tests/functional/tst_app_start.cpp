// The client from a fresh profile to its first screen, and the server-side gate that
// replaces it.
#include "app_session.h"

#include <QTest>

// Each case has a session of its own on the stack, so no profile or server state passes from one
// to the next.
class TestAppStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    void freshProfileReachesTheFirstScreen()
    {
        AppSession session;
        LAUNCH_APP(session);
        // The start sends a profile that has not been onboarded to onboarding.
        QVERIFY_BRIDGE(session.bridge().waitForSingleton(QStringLiteral("Router"), QStringLiteral("path"),
                                                         QStringLiteral("/onboarding")));
        QVERIFY_BRIDGE(session.bridge().waitForValue(QStringLiteral("page:onboarding/getStartedButton"),
                                                     QStringLiteral("visible"), true));
        const QJsonObject label =
            session.bridge().get(QStringLiteral("page:onboarding/getStartedButton"), QStringLiteral("label"));
        // The answer is checked before its value, so a bridge error shows up as itself and not as
        // a wrong label.
        QVERIFY_BRIDGE(label);
        QCOMPARE(label.value(QStringLiteral("value")).toString(), QStringLiteral("Let's get started"));
        QCOMPARE(session.bridge().find(QStringLiteral("page:error")).value(QStringLiteral("items")).toArray().size(),
                 0);
    }

    void serverGateShowsTheBlockedScreen_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("location");
        // The two rows end on the same page; only the type in the query tells them apart.
        QTest::newRow("maintenance") << "/dev/maintenance" << QJsonObject{{"enabled", true}, {"message", "Back soon"}}
                                     << "/blocked?type=maintenance";
        QTest::newRow("forced update") << "/dev/update" << QJsonObject{{"required", true}} << "/blocked?type=update";
    }
    void serverGateShowsTheBlockedScreen()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, body);
        QFETCH(QString, location);
        AppSession session;
        QString failure;
        // LAUNCH_APP would start the client at once. The steps are separate here because the gate
        // has to be set in between: the devpanel must be running to take the request, and the
        // client must meet the gate during its start.
        if (!session.prepare(&failure))
            QSKIP(qPrintable(failure));
        QCOMPARE(session.admin().post(endpoint, body).status, 200);
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        // The location is compared with its query, unlike the path in the first case, so a
        // maintenance gate shown as an update would fail.
        QVERIFY_BRIDGE(
            session.bridge().waitForSingleton(QStringLiteral("Router"), QStringLiteral("location"), location));
        QVERIFY_BRIDGE(session.bridge().waitFor(QStringLiteral("page:blocked")));
    }
};

// The test process needs no GUI application of its own, as the windows belong to the client
// process.
QTEST_GUILESS_MAIN(TestAppStart)
#include "tst_app_start.moc"
