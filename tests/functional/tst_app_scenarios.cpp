// What a person does with the whole client: the theme chosen stays after a restart, and
// the tray's quit entry ends the program.
#include "app_session.h"

#include <QTest>

class TestAppScenarios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    // Signed out, the side navigation with its theme switch is not on screen yet; the
    // switch's own action (the theme holder's toggle) is driven instead.
    void themeChoiceSurvivesARestart()
    {
        AppSession session;
        LAUNCH_APP(session);
        QVERIFY_BRIDGE(session.bridge().waitFor(QStringLiteral("page:onboarding")));
        QVERIFY_BRIDGE(session.bridge().waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), true));
        QVERIFY_BRIDGE(
            session.bridge().invokeSingleton(QStringLiteral("AppState"), QStringLiteral("themeCubit.changeTheme")));
        QVERIFY_BRIDGE(session.bridge().waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), false));
        QVERIFY_BRIDGE(session.bridge().tray(QStringLiteral("Quit Tessaro")));
        QCOMPARE(session.app().waitForExit().describe(), AppExit::exitedWith(0));

        QString failure;
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        QVERIFY_BRIDGE(session.bridge().waitFor(QStringLiteral("page:onboarding")));
        QVERIFY_BRIDGE(
            session.bridge().waitForSingleton(QStringLiteral("AppState"), QStringLiteral("themeCubit.isDark"), false));
        QVERIFY_BRIDGE(session.bridge().waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), false));
    }

    void trayQuitEndsTheProgram()
    {
        AppSession session;
        LAUNCH_APP(session);
        QVERIFY_BRIDGE(session.bridge().waitFor(QStringLiteral("page:onboarding")));
        const QJsonObject missing = session.bridge().tray(QStringLiteral("Quit"));
        QVERIFY(!missing.value(QStringLiteral("ok")).toBool());
        QVERIFY(session.app().running());
        QVERIFY_BRIDGE(session.bridge().tray(QStringLiteral("Quit Tessaro")));
        QCOMPARE(session.app().waitForExit().describe(), AppExit::exitedWith(0));
    }
};

QTEST_GUILESS_MAIN(TestAppScenarios)
#include "tst_app_scenarios.moc"
