// The location screens in the real client against a devpanel whose catalogue the test
// sets: load chips, search, the empty state, the selection across a restart, a tap before
// the consent, keyboard use, and the panel and the servers screen against their pictures.
#include "app_session.h"
#include "home_steps.h"
#include "screen_comparison.h"

#include <QJsonArray>
#include <QTest>

namespace {
// Builds one catalogue entry in the shape PUT /dev/servers is given: the country is an object of
// code and name, the city a plain string. The hostname is derived from the id, so "pt-lis-1" gets
// "pt-lis-1.tessaro.test".
QJsonObject serverJson(const QString& id, const QString& name, const QString& code, const QString& country,
                       const QString& city, int load)
{
    return {{"id", id},
            {"name", name},
            {"hostname", id + ".tessaro.test"},
            {"country", QJsonObject{{"code", code}, {"name", country}}},
            {"city", city},
            {"loadPercent", load}};
}

// Three locations whose loads fall on the edges of the chip tones.
QJsonArray catalogue()
{
    // The cases lean on these values. 59, 60 and 85 must give the tones accent, warn and danger;
    // Lisbon 1 must stay the least loaded, since it is the selection expected before any choice;
    // and "rwa" may occur in Norway alone for the search to leave one tile.
    return {serverJson("pt-lis-1", "Lisbon 1", "PT", "Portugal", "Lisbon", 59),
            serverJson("es-mad-1", "Madrid 1", "ES", "Spain", "Madrid", 60),
            serverJson("no-osl-1", "Oslo 1", "NO", "Norway", "Oslo", 85)};
}

const QString demoEmail = QStringLiteral("demo@tessaro.test");
const QString demoPassword = QStringLiteral("tessaro-demo");

// Matches a tile by its exact title and only while it is visible, so one that the search has
// filtered out does not count.
QString tile(const QString& title)
{
    return QStringLiteral("*[objectName=locationTile][title=%1][visible=true]").arg(title);
}

// Sets no condition on visibility, unlike tile(), so an empty result means that no tile of that
// title is selected, in view or not.
QString selectedTile(const QString& title)
{
    return QStringLiteral("*[objectName=locationTile][title=%1][selected=true]").arg(title);
}

// Takes the name of a key, such as "Tab", and sends it to the client as a list of one.
// HomeSteps::press takes an item's path instead; the two are called alike, so this file has no
// using directive for HomeSteps and qualifies its names.
QJsonObject press(BridgeClient& bridge, const QString& keys)
{
    return bridge.request({{"cmd", "keys"}, {"keys", QJsonArray{keys}}});
}
} // namespace

// open() and a return when it failed.
#define OPEN(...)                                                                                                      \
    do {                                                                                                               \
        open(__VA_ARGS__);                                                                                             \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Each case owns an AppSession and goes through the same two steps: start() sets the catalogue and
// launches the client, open() signs in and moves to a screen. A start() that fails skips the case
// with its reason, while a check that fails inside open() fails the case. Everything after that is
// asked of the client through its bridge.
class TestLocationScreens : public QObject {
    Q_OBJECT

    // Starts the devpanel with the test's catalogue, then the client.
    static bool start(AppSession& session, QString* failure)
    {
        // The order matters: prepare() comes first because the catalogue is sent through the
        // session's admin connection, and the client is launched last so that it finds the three
        // locations from its first request on.
        if (!session.prepare(failure))
            return false;
        const QByteArray body = QJsonDocument(catalogue()).toJson(QJsonDocument::Compact);
        const HttpResult put =
            session.admin().send("PUT", QStringLiteral("/dev/servers"), body, {{"Content-Type", "application/json"}});
        // Any status but 200 stops here, before the client is launched; a 404 would give the
        // reason "PUT /dev/servers answered 404".
        if (put.status != 200) {
            *failure = QStringLiteral("PUT /dev/servers answered %1").arg(put.status);
            return false;
        }
        return session.launch(failure);
    }

    // Signed in (once per profile) and on `location`.
    static void open(AppSession& session, const QString& location, bool signIn = true)
    {
        BridgeClient& bridge = session.bridge();
        // The splash page shows that the client is up before its singletons are called. A failed
        // check returns from open() alone, not from the test case, which is why the cases call it
        // through OPEN.
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("page:splash")));
        if (signIn)
            QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"), QStringLiteral("account.login"),
                                                  {demoEmail, demoPassword}));
        // Waited for with or without a login above. With signIn false nothing here signs in, so
        // the wait passes only if the client restored the session from its profile.
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppState"), QStringLiteral("session.loggedIn"), true));
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("Router"), QStringLiteral("go"), {location}));
        // The route is asked for and then waited for, so the caller starts on the new screen and
        // not on the one being left.
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("Router"), QStringLiteral("path"), location));
    }

private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    void loadChipsSearchAndEmptyState()
    {
        AppSession session;
        QString failure;
        if (!start(session, &failure))
            QSKIP(qPrintable(failure));
        OPEN(session, QStringLiteral("/servers"));
        BridgeClient& bridge = session.bridge();
        // 59 and 60 lie on either side of the step from accent to warn, so a limit moved by one
        // shows up here.
        const QList<std::pair<QString, QString>> tones{
            {"Lisbon 1", "accent"}, {"Madrid 1", "warn"}, {"Oslo 1", "danger"}};
        for (const auto& [title, tone] : tones) {
            // The chip is looked up inside the row with this title, as all rows have an item
            // called loadChip.
            const QString chip = QStringLiteral("*[objectName=serverItem][title=%1]/loadChip").arg(title);
            QVERIFY_BRIDGE(bridge.waitForValue(chip, QStringLiteral("tone"), tone));
        }
        QVERIFY_BRIDGE(bridge.waitForValue(QStringLiteral("*[objectName=serverItem][title=Madrid 1]/loadChip"),
                                           QStringLiteral("label"), QStringLiteral("60% load")));

        // The search field belongs to the panel on the home screen, so the rest of the case moves
        // there, still signed in.
        QVERIFY_BRIDGE(
            bridge.invokeSingleton(QStringLiteral("Router"), QStringLiteral("go"), {QStringLiteral("/home")}));
        QVERIFY_BRIDGE(
            bridge.waitForValue(QStringLiteral("locationsPanel/locationList"), QStringLiteral("visible"), true));
        // Expected at three points: on arrival, with a query of spaces, and after the query is
        // cleared.
        const QString topHeader = QStringLiteral("locationsPanel/*[title=Top locations][visible=true]");
        QVERIFY_BRIDGE(bridge.waitFor(topHeader));

        // Spaces alone are no query: both sections stay.
        QVERIFY_BRIDGE(bridge.set(QStringLiteral("locationSearch"), QStringLiteral("text"), QStringLiteral("   ")));
        QVERIFY_BRIDGE(bridge.waitFor(topHeader));
        QVERIFY_BRIDGE(
            bridge.waitForValue(QStringLiteral("locationsPanel/noLocations"), QStringLiteral("visible"), false));

        QVERIFY_BRIDGE(
            bridge.set(QStringLiteral("locationSearch"), QStringLiteral("text"), QStringLiteral("atlantis")));
        QVERIFY_BRIDGE(
            bridge.waitForValue(QStringLiteral("locationsPanel/noLocations"), QStringLiteral("visible"), true));
        QCOMPARE(
            bridge.get(QStringLiteral("locationsPanel/noLocations"), QStringLiteral("text")).value("value").toString(),
            QStringLiteral("No locations found"));

        // Three letters from the middle of a country name find its location.
        QVERIFY_BRIDGE(bridge.set(QStringLiteral("locationSearch"), QStringLiteral("text"), QStringLiteral(" RWA")));
        // The query " RWA" has a leading space and capitals, so it finds "Norway" only when it is
        // trimmed and compared without regard to case.
        QVERIFY_BRIDGE(bridge.waitFor(tile(QStringLiteral("Oslo 1"))));
        // The tile for Oslo is also there in the unfiltered list; only the count of one shows that
        // Lisbon and Madrid have gone.
        QCOMPARE(
            bridge.find(QStringLiteral("*[objectName=locationTile][visible=true]")).value("items").toArray().size(), 1);

        QVERIFY_BRIDGE(bridge.set(QStringLiteral("locationSearch"), QStringLiteral("text"), QString()));
        QVERIFY_BRIDGE(bridge.waitFor(topHeader));
    }

    void selectionSurvivesARestart()
    {
        AppSession session;
        QString failure;
        if (!start(session, &failure))
            QSKIP(qPrintable(failure));
        OPEN(session, QStringLiteral("/home"));
        BridgeClient& bridge = session.bridge();
        // Consent is given directly, otherwise the tap below would wait for the consent sheet and
        // select nothing.
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"), QStringLiteral("consent.accept")));
        // Nothing chosen yet: the service's recommendation, the least loaded.
        QVERIFY_BRIDGE(bridge.waitFor(selectedTile(QStringLiteral("Lisbon 1"))));
        QVERIFY_BRIDGE(bridge.set(QStringLiteral("locationSearch"), QStringLiteral("text"), QStringLiteral("oslo")));
        QVERIFY_BRIDGE(bridge.click(tile(QStringLiteral("Oslo 1"))));
        // The selection must have taken effect before the client is told to quit, or the restart
        // would have nothing to bring back.
        QVERIFY_BRIDGE(bridge.waitForValue(tile(QStringLiteral("Oslo 1")), QStringLiteral("selected"), true));
        QVERIFY_BRIDGE(bridge.tray(QStringLiteral("Quit Tessaro")));
        QCOMPARE(session.app().waitForExit().describe(), AppExit::exitedWith(0));

        // Only launch(), not start(): the second run uses the session as already prepared, with
        // its profile and catalogue. The first process has ended by now, as its exit code was read
        // above.
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        // No login this time; the saved session has to carry over as well.
        OPEN(session, QStringLiteral("/home"), false);
        BridgeClient& restarted = session.bridge(); // the new run's bridge
        // Oslo is the most loaded of the three, so it cannot be selected here as the
        // recommendation, only as the remembered choice.
        QVERIFY_BRIDGE(restarted.waitFor(selectedTile(QStringLiteral("Oslo 1"))));
        QVERIFY(restarted.find(selectedTile(QStringLiteral("Lisbon 1"))).value("items").toArray().isEmpty());
    }

    // Before the first connection a tap waits for the consent sheet: "Not now" leaves the
    // selection as it was, agreeing selects the location tapped.
    void aTapBeforeConsentWaitsForTheSheet()
    {
        AppSession session;
        QString failure;
        if (!start(session, &failure))
            QSKIP(qPrintable(failure));
        OPEN(session, QStringLiteral("/home"));
        BridgeClient& bridge = session.bridge();
        // Fixes the starting point: Lisbon is selected, so a later change to Oslo can only come
        // from the taps.
        QVERIFY_BRIDGE(bridge.waitFor(selectedTile(QStringLiteral("Lisbon 1"))));
        QVERIFY_BRIDGE(bridge.set(QStringLiteral("locationSearch"), QStringLiteral("text"), QStringLiteral("oslo")));
        QVERIFY_BRIDGE(bridge.click(tile(QStringLiteral("Oslo 1"))));
        QVERIFY_BRIDGE(bridge.waitFor(HomeSteps::agreeButton));
        QVERIFY_BRIDGE(HomeSteps::press(bridge, HomeSteps::notNowButton + QStringLiteral("[visible=true]")));
        // The tile is unselected while the sheet is open too, so the check below would pass too
        // early without first waiting for the answer to be taken in.
        QVERIFY_BRIDGE(
            bridge.waitForSingleton(QStringLiteral("AppState"), QStringLiteral("consentGate.awaitingAnswer"), false));
        QVERIFY_BRIDGE(bridge.waitForValue(tile(QStringLiteral("Oslo 1")), QStringLiteral("selected"), false));

        // The search still reads "oslo", so the same tile is there to tap. The sheet has to come
        // up again, because declining is not remembered as an answer.
        QVERIFY_BRIDGE(bridge.click(tile(QStringLiteral("Oslo 1"))));
        QVERIFY_BRIDGE(bridge.waitFor(HomeSteps::agreeButton));
        QVERIFY_BRIDGE(HomeSteps::press(bridge, HomeSteps::agreeButton));
        QVERIFY_BRIDGE(bridge.waitForValue(tile(QStringLiteral("Oslo 1")), QStringLiteral("selected"), true));
    }

    void keyboardReachesSearchAndTiles()
    {
        AppSession session;
        QString failure;
        if (!start(session, &failure))
            QSKIP(qPrintable(failure));
        OPEN(session, QStringLiteral("/home"));
        BridgeClient& bridge = session.bridge();
        // With consent given, Space on a tile selects it at once instead of opening the sheet.
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"), QStringLiteral("consent.accept")));
        QVERIFY_BRIDGE(bridge.waitFor(tile(QStringLiteral("Madrid 1"))));
        // Tab from wherever the focus starts until the search field has it.
        bool searchFocused = false;
        // The limit of 24 presses keeps the loop from running on when Tab never reaches the field;
        // the check after it then fails the case.
        for (int i = 0; i < 24 && !searchFocused; ++i) {
            QVERIFY_BRIDGE(press(bridge, QStringLiteral("Tab")));
            searchFocused =
                bridge.get(QStringLiteral("locationSearch"), QStringLiteral("activeFocus")).value("value").toBool();
        }
        QVERIFY(searchFocused);
        // Typed as key input into whatever has the focus, where the other cases set the field's
        // text directly. The filter reacting proves that the field really had the focus.
        QVERIFY_BRIDGE(bridge.request({{"cmd", "keys"}, {"text", QStringLiteral("madrid")}}));
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("*[objectName=locationTile][visible=true][title=Madrid 1]")));
        // With the list narrowed to Madrid, a single Tab has to lead from the field to its tile.
        QVERIFY_BRIDGE(press(bridge, QStringLiteral("Tab")));
        QVERIFY_BRIDGE(bridge.waitForValue(tile(QStringLiteral("Madrid 1")), QStringLiteral("activeFocus"), true));
        QVERIFY_BRIDGE(press(bridge, QStringLiteral("Space")));
        // Madrid is not the recommended location, so its selection is the work of the Space key.
        QVERIFY_BRIDGE(bridge.waitFor(selectedTile(QStringLiteral("Madrid 1"))));
    }

    void screenMatchesItsBaseline_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("part");  // the item pictured; empty: the whole window
        QTest::addColumn<QString>("ready"); // an item that is there once the catalogue is shown
        QTest::addColumn<bool>("dark");
        // Gives four rows, the panel and the servers screen in each theme. The row's name, such as
        // "servers-dark", also names its picture, so renaming a row changes which picture it is
        // compared with.
        for (const bool dark : {true, false}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("locations-panel-%s", theme) << "/home"
                                                       << "locationsPanel" << selectedTile("Lisbon 1") << dark;
            QTest::addRow("servers-%s", theme) << "/servers"
                                               << ""
                                               << "*[objectName=serverItem][title=Oslo 1][visible=true]" << dark;
        }
    }
    void screenMatchesItsBaseline()
    {
        QFETCH(QString, location);
        QFETCH(QString, part);
        QFETCH(QString, ready);
        QFETCH(bool, dark);
        AppSession session;
        QString failure;
        if (!start(session, &failure))
            QSKIP(qPrintable(failure));
        OPEN(session, location);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"),
                                              dark ? QStringLiteral("themeCubit.setDark")
                                                   : QStringLiteral("themeCubit.setLight")));
        // The theme is switched through AppState but drawn from AppTheme, so the change is awaited
        // there before the screenshot.
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), dark));
        // For the panel this is the selected Lisbon tile, which needs both the catalogue and the
        // default selection; for the servers screen the row for Oslo.
        QVERIFY_BRIDGE(bridge.waitFor(ready));
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("Router"), QStringLiteral("canPop"), false));
        QImage picture = bridge.screenshot();
        if (!part.isEmpty()) {
            const QJsonObject item = bridge.find(part).value("items").toArray().first().toObject();
            picture = picture.copy(item.value("x").toInt(), item.value("y").toInt(), item.value("width").toInt(),
                                   item.value("height").toInt());
        }
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // An empty result means the picture matches; otherwise the text says what differs and
        // becomes the failure message.
        const QString problem = ScreenComparison::compare(picture, name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

// The test process needs no GUI application of its own: the windows belong to the client, and the
// screenshots arrive as a QImage, which works without one.
QTEST_GUILESS_MAIN(TestLocationScreens)
#include "tst_location_screens.moc"
