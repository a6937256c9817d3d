// The home screen as a person uses it, in the real client against a devpanel, with no
// tunnel controller on the machine: the consent before the first connection, failed
// attempts that leave the button usable, the keyboard way to the button, and the screen
// against its pictures in both themes.
#include "app_session.h"
#include "home_steps.h"
#include "screen_comparison.h"

#include <QJsonArray>
#include <QTest>

using namespace HomeSteps;

namespace {
const QString failureTitle = QStringLiteral("*[objectName=toastTitle][text=Couldn't connect]");

// The product events of that name the devpanel has received (the client sends its queue
// every 30 s).
int receivedEvents(AppSession& session, const QString& name)
{
    int count = 0;
    for (const QJsonValue& event : session.admin().get(QStringLiteral("/dev/telemetry")).json().toArray())
        count += event.toObject().value(QStringLiteral("name")).toString() == name ? 1 : 0;
    return count;
}

// How many "Couldn't connect" notices are on screen now.
int failureNotices(BridgeClient& bridge)
{
    return int(bridge.find(failureTitle).value(QStringLiteral("items")).toArray().size());
}

// The home screen in the theme asked for, with everything that varies from run to run
// settled, ready for its picture.
void openSettledHome(BridgeClient& bridge, bool dark)
{
    QVERIFY_BRIDGE(openHome(bridge));
    QVERIFY_BRIDGE(
        bridge.invokeSingleton(QStringLiteral("AppState"),
                               dark ? QStringLiteral("themeCubit.setDark") : QStringLiteral("themeCubit.setLight")));
    QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), dark));
    QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("Router"), QStringLiteral("canPop"), false));
    // The figures that vary from run to run are settled: the address lookup has answered.
    QVERIFY_BRIDGE(
        bridge.waitForValue(QStringLiteral("page:shell/homePage/publicIp"), QStringLiteral("readout.loading"), false));
    QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("*[objectName=locationTile][visible=true]")));
    // The default location is picked once the catalogue is in.
    QVERIFY_BRIDGE(
        bridge.waitForValue(QStringLiteral("page:shell/homePage/selectedLocation"), QStringLiteral("chosen"), true));
}
} // namespace

class TestHomeScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    // "Not now" and Escape send nothing; agreeing connects at once; later presses ask no more.
    void consentBeforeTheFirstConnection()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(openHome(bridge));

        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitForValue(connector, QStringLiteral("control.awaitingConsent"), true));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(press(bridge, notNowButton));
        QVERIFY_BRIDGE(bridge.waitForValue(connector, QStringLiteral("control.awaitingConsent"), false));
        QVERIFY_BRIDGE(bridge.waitForValue(stage, QStringLiteral("label"), QStringLiteral("Not Connected")));

        // Not agreed, so the next press asks again; Escape declines as "Not now" does.
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Escape")));
        QVERIFY_BRIDGE(bridge.waitForValue(connector, QStringLiteral("control.awaitingConsent"), false));
        QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("activeFocus"), true));

        // Asked once more, agreeing starts the attempt at once.
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(press(bridge, agreeButton));
        QVERIFY_BRIDGE(bridge.waitForValue(connector, QStringLiteral("control.awaitingConsent"), false));
        const QString requested = QStringLiteral("vpn.tunnel_requested");
        QVERIFY(QTest::qWaitFor([&] { return receivedEvents(session, requested) >= 1; }, 60000));
        // Without a controller the attempt fails and the button takes presses again.
        QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("canTap"), true));

        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitForValue(connector, QStringLiteral("control.awaitingConsent"), false));
        QVERIFY(bridge.find(agreeButton).value(QStringLiteral("items")).toArray().isEmpty());

        // Both attempts reach the devpanel; the refused sheet added none (it would have been
        // queued, and sent, before them).
        QVERIFY(QTest::qWaitFor([&] { return receivedEvents(session, requested) >= 2; }, 60000));
        QCOMPARE(receivedEvents(session, requested), 2);
    }

    // With a mouse: the sheet shows whole in the window, nothing of it scrolled away, and
    // its agreement is pressed where it is drawn.
    void consentByPointer()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(openHome(bridge));
        QVERIFY_BRIDGE(bridge.click(connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        const double shown = bridge.get(disclosureContent, QStringLiteral("height")).value("value").toDouble();
        const double whole = bridge.get(disclosureContent, QStringLiteral("contentHeight")).value("value").toDouble();
        QVERIFY2(whole > 0 && shown >= whole, qPrintable(QStringLiteral("shown %1 of %2 px").arg(shown).arg(whole)));
        QVERIFY_BRIDGE(bridge.click(agreeButton));
        QVERIFY_BRIDGE(bridge.waitForValue(connector, QStringLiteral("control.awaitingConsent"), false));
        QVERIFY_BRIDGE(bridge.waitFor(failureTitle));
    }

    // The open consent sheet against its pictures in both themes.
    void consentSheetMatchesItsBaseline_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("consent-sheet-dark") << true;
        QTest::newRow("consent-sheet-light") << false;
    }
    void consentSheetMatchesItsBaseline()
    {
        QFETCH(bool, dark);
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        openSettledHome(bridge, dark);
        if (QTest::currentTestFailed())
            return;
        QVERIFY_BRIDGE(bridge.click(connectButton));
        QVERIFY_BRIDGE(bridge.waitForValue(agreeButton, QStringLiteral("activeFocus"), true));
        // The page behind is dimmed once the sheet has come in.
        QVERIFY_BRIDGE(bridge.waitForValue(QStringLiteral("*[objectName=sheetDimmer]"), QStringLiteral("opacity"), 1));
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QString problem = ScreenComparison::compare(bridge.screenshot(), name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Each failed attempt ends in a notice and a button that works again.
    void failedAttemptsLeaveTheButtonUsable()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(openHome(bridge));
        QVERIFY_BRIDGE(press(bridge, connectButton));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        QVERIFY_BRIDGE(press(bridge, agreeButton));
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0) {
                const int before = failureNotices(bridge);
                QVERIFY_BRIDGE(press(bridge, connectButton));
                // Notices stay for 3 s; a failed attempt without a controller ends sooner.
                QVERIFY(QTest::qWaitFor([&] { return failureNotices(bridge) > before; }, 10000));
            }
            QVERIFY_BRIDGE(bridge.waitFor(failureTitle));
            QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("busy"), false));
            QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("canTap"), true));
        }
    }

    // Tab reaches the button and shows its focus ring; Space presses it.
    void keyboardReachesTheButton()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(openHome(bridge));
        bool reached = false;
        for (int i = 0; i < 20 && !reached; ++i) {
            QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Tab")));
            reached = bridge.get(connectButton, QStringLiteral("activeFocus")).value(QStringLiteral("value")).toBool();
        }
        QVERIFY(reached);
        QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("focusShown"), true));
        QVERIFY_BRIDGE(
            bridge.waitForValue(connectButton + QStringLiteral("/coreRing"), QStringLiteral("border.width"), 2));

        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Space")));
        QVERIFY_BRIDGE(bridge.waitFor(agreeButton));
        // The sheet puts its agreement first under the keyboard.
        QVERIFY_BRIDGE(bridge.waitForValue(agreeButton, QStringLiteral("activeFocus"), true));
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Space")));
        QVERIFY_BRIDGE(bridge.waitFor(failureTitle));
        // Focus is back on the button, which takes Space again.
        QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("activeFocus"), true));
        QVERIFY_BRIDGE(bridge.waitForValue(connectButton, QStringLiteral("canTap"), true));
        const int before = failureNotices(bridge);
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Space")));
        QVERIFY(QTest::qWaitFor([&] { return failureNotices(bridge) > before; }, 10000));
    }

    void homeMatchesItsBaseline_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("home-disconnected-dark") << true;
        QTest::newRow("home-disconnected-light") << false;
    }
    void homeMatchesItsBaseline()
    {
        QFETCH(bool, dark);
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        openSettledHome(bridge, dark);
        if (QTest::currentTestFailed())
            return;
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QString problem = ScreenComparison::compare(bridge.screenshot(), name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestHomeScreens)
#include "tst_home_screens.moc"
