// Key screens against their pictures in the repository, in both themes. The pictures are
// repeatable: a fixed window, scale factor 1, the bundled fonts, no motion, and a fresh
// profile against a freshly seeded devpanel.
#include "app_session.h"
#include "screen_comparison.h"

#include <QTest>

class TestAppScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    void screenMatchesItsBaseline_data()
    {
        QTest::addColumn<QString>("endpoint"); // the server state set first, if any
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("first-screen-%s", theme) << QString() << QJsonObject() << "page:onboarding" << dark;
            QTest::addRow("maintenance-gate-%s", theme)
                << "/dev/maintenance" << QJsonObject{{"enabled", true}, {"message", "Back soon"}} << "page:blocked"
                << dark;
        }
    }
    void screenMatchesItsBaseline()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, body);
        QFETCH(QString, page);
        QFETCH(bool, dark);
        AppSession session;
        QString failure;
        if (!session.prepare(&failure))
            QSKIP(qPrintable(failure));
        if (!endpoint.isEmpty())
            QCOMPARE(session.admin().post(endpoint, body).status, 200);
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.waitForValue(page, QStringLiteral("visible"), true));
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"),
                                              dark ? QStringLiteral("themeCubit.setDark")
                                                   : QStringLiteral("themeCubit.setLight")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), dark));
        // Only the routed page is on screen once the stack has settled.
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("Router"), QStringLiteral("canPop"), false));
        // The start replaces its splash: the picture waits until the stack stops moving.
        QVERIFY_BRIDGE(bridge.waitForValue(QStringLiteral("routerView"), QStringLiteral("busy"), false));

        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QString problem = ScreenComparison::compare(bridge.screenshot(), name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestAppScreens)
#include "tst_app_screens.moc"
