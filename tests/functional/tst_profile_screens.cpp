// The profile and account screens driven as a person would, against the devpanel: the
// header, editing the profile, the device list seen from two computers, the password
// reset, signing out everywhere, deleting the account and the connection switches over a
// controller double; and each screen against its picture in both themes.
#include "app_session.h"
#include "screen_comparison.h"
#include "support/fake_tunnel_controller.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QThread>

namespace {
// The app's own sign-in and demoToken's direct login share this pair, so what a case changes
// through the API is what the screens then show.
const QString demoEmail = QStringLiteral("demo@tessaro.test");
const QString demoPassword = QStringLiteral("tessaro-demo");

// Stops the current case when a helper failed.
#define CHECKED(call)                                                                                                  \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Signs the demo account in through the account actions and opens `location` over home.
void signInAndOpen(BridgeClient& bridge, const QString& location = QStringLiteral("/profile"))
{
    // A fresh profile: the splash gives way to the onboarding at once.
    QVERIFY_BRIDGE(bridge.waitFor("page:onboarding"));
    // Starting the login proves nothing by itself, so the session flag is awaited before a route
    // is opened.
    QVERIFY_BRIDGE(bridge.invokeSingleton("AppState", "account.login", {demoEmail, demoPassword}));
    QVERIFY_BRIDGE(bridge.waitForSingleton("AppState", "session.loggedIn", true));
    // "go" leaves nothing beneath the new page, "push" stacks on top of it. With the default
    // argument the stack is /home with /profile over it, so pages opened from a tile have
    // somewhere to go back to.
    QVERIFY_BRIDGE(bridge.invokeSingleton("Router", "go", {"/home"}));
    QVERIFY_BRIDGE(bridge.invokeSingleton("Router", "push", {location}));
    QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "location", location));
    // The header grows once the refreshed record is in; tiles are clicked after that.
    if (location == QLatin1String("/profile"))
        QVERIFY_BRIDGE(bridge.waitForValue("page:profile/sinceChip", "visible", true));
}

// The client's next authenticated call, answered 401 when its session has ended at the server.
QJsonObject nextCall(BridgeClient& bridge)
{
    // The reply does not show the sign-out. Callers use the call to make the client meet the 401,
    // then wait for the /login path and for session.loggedIn to turn false.
    return bridge.invokeSingleton("AppState", "account.requestEmailCode");
}

// The page of the route now shown, once its slide has ended.
QString pageOf(const QString& routeName)
{
    // Only the selector is built here, "profile-edit" giving "page:profile-edit"; waiting is left
    // to the bridge call that receives it. Callers append "/name" to reach an item inside the
    // page.
    return QStringLiteral("page:") + routeName;
}

// Sends named keys, typed text or both in one request. The request names no target item, so the
// input goes to whatever has the focus; callers therefore wait for activeFocus, or use a helper
// that moves the focus, before typing.
QJsonObject keys(BridgeClient& bridge, const QStringList& names, const QString& text = {})
{
    QJsonObject request{{"cmd", "keys"}};
    if (!names.isEmpty())
        request.insert("keys", QJsonArray::fromStringList(names));
    if (!text.isEmpty())
        request.insert("text", text);
    return bridge.request(request);
}

// Answers the open confirmation dialog with its confirm action.
void confirmDialog(BridgeClient& bridge)
{
    // Matching on visible as well as on the name keeps a hidden dialog's button from being taken.
    // A failed check returns from this helper only, so callers wrap it in CHECKED to stop the case
    // too.
    QVERIFY_BRIDGE(bridge.waitForValue("*[objectName=dialogConfirm][visible=true]", "visible", true));
    QVERIFY_BRIDGE(bridge.click("*[objectName=dialogConfirm][visible=true]"));
}

// The text goes into the selector as it stands. A toast that names a device can thus be awaited
// only with the name read beforehand, while its card still exists.
QJsonObject waitForToast(BridgeClient& bridge, const QString& text)
{
    return bridge.waitFor(QStringLiteral("*[objectName=toast]/*[text=%1]").arg(text));
}

// The outbox entries of `kind` sent to `to`.
int outboxEntries(AppSession& session, const QString& to, const QString& kind)
{
    // The whole outbox is fetched anew at each call and both recipient and kind must match, so a
    // caller can compare the count before and after an action. A reply that is not a JSON array
    // counts as 0.
    int count = 0;
    for (const QJsonValue entry : session.admin().get("/dev/outbox").json().toArray()) {
        const QJsonObject mail = entry.toObject();
        if (mail.value("to").toString() == to && mail.value("kind").toString() == kind)
            ++count;
    }
    return count;
}

// The controller double on a thread of its own, as the bridge's calls block this one;
// read through run(). It goes back to this thread to be destroyed.
class ControllerOnThread {
public:
    // The controller is built on the creating thread and then handed to the running one, whose
    // event loop serves the calls that run() queues. Qt lets an object be moved away only from the
    // thread it currently belongs to, which holds here.
    ControllerOnThread()
    {
        _thread.start();
        _controller.moveToThread(&_thread);
    }
    // Runs `read` on the controller's thread and blocks until it is done, which is why capturing
    // locals by reference is fine. It must not be called from that thread itself, as a blocking
    // queued call to one's own thread deadlocks. `read` has to return a default-constructible
    // value, since the result is declared before the call.
    template <typename Read>
    auto run(Read read)
    {
        decltype(read()) result{};
        QMetaObject::invokeMethod(
            &_controller, [&] { result = read(); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // The move back is made from inside run() because only the controller's current thread may
    // push it elsewhere. After that no further run() is possible: the controller would belong to
    // the calling thread and the blocking call would deadlock.
    ~ControllerOnThread()
    {
        QThread* main = QThread::currentThread();
        run([this, main] {
            _controller.moveToThread(main);
            return true;
        });
        // The thread has to be finished before its QThread is destroyed, as destroying a running
        // one aborts the program. The wait comes after quit(), which merely asks the event loop to
        // end.
        _thread.quit();
        _thread.wait();
    }
    QString socketPath() const { return _controller.socketPath(); }
    int count(const QString& op)
    {
        return run([&] { return _controller.count(op); });
    }
    QJsonObject last(const QString& op)
    {
        return run([&] { return _controller.last(op); });
    }
    // Goes through run(), so the shutdown has been carried out when this returns and the caller
    // can go straight on to a visit without the controller. The `true` is there only because run()
    // needs a value.
    void shutDown()
    {
        run([this] {
            _controller.shutDown();
            return true;
        });
    }

private:
    // Declared before the controller, so it is constructed first and destroyed last.
    QThread _thread;
    FakeTunnelController _controller;
};

// The demo account's token at the API, signed in as a third party would.
QString demoToken(AppSession& session)
{
    // A refused login has no token in its data, and a missing value turns into an empty string.
    // accountDeletion relies on this to show that the account is gone.
    return session.admin()
        .post("/api/v1/auth/login", {{"email", demoEmail}, {"password", demoPassword}})
        .dataObject()
        .value("token")
        .toString();
}
} // namespace

// Each case builds its own AppSession and signs in afresh, and none counts on what an earlier one
// left. That lets accountDeletion remove the demo account while the cases after it still log in
// with it.
class TestProfileScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    void headerAndEditedProfile()
    {
        AppSession session;
        LAUNCH_APP(session);
        // A name and a creation date as the API reports them.
        HttpClient api = session.admin();
        api.setToken(demoToken(session));
        // Done before the app signs in, so the first record it loads already has the name. The
        // null country makes the editor's field start empty, which the typing below depends on.
        QCOMPARE(api.patch("/api/v1/me", {{"name", "Ada Lovelace"}, {"country", QJsonValue::Null}}).status, 200);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));

        const QString page = pageOf("profile");
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/profileName", "text", "Ada Lovelace"));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/profileEmail", "text", demoEmail));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/verifiedBadge", "visible", true));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/sinceChip", "visible", true));
        const QString since = bridge.get(page + "/sinceChip", "label").value("value").toString();
        // "Since " is six characters long, so a size above 6 means that something follows it. The
        // form of the date is left open.
        QVERIFY2(since.startsWith("Since ") && since.size() > 6, qPrintable(since));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/profileAvatar", "initials", "AL"));

        // A one-letter country: the field says why, and nothing is sent.
        CHECKED(activateByKeyboard(bridge, page + "/editProfileTile"));
        const QString edit = pageOf("profile-edit");
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "location", "/profile/edit"));
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/nameField", "text", "Ada Lovelace"));
        // Taken before anything is typed. The count of PATCH requests in the client's log is
        // compared, so an earlier one would not upset the check.
        const qsizetype patchesBefore = session.clientLog().count("PATCH Request");
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/nameField/fieldInput", "activeFocus", true));
        QVERIFY_BRIDGE(keys(bridge, {"Tab"}));
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/countryField/fieldInput", "activeFocus", true));
        // The digit is not accepted: "P1" leaves "P", a single letter, which is what the submit
        // has to turn down.
        QVERIFY_BRIDGE(keys(bridge, {}, "P1"));
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/countryField", "text", "P"));
        QVERIFY_BRIDGE(keys(bridge, {"Return"}));
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/countryField", "errorText",
                                           "Use the two-letter country code, e.g. US or DE."));
        // The error text awaited above shows that the submit has been handled, so an unchanged
        // count here means it was stopped before a request went out.
        QCOMPARE(session.clientLog().count("PATCH Request"), patchesBefore);
        QVERIFY_BRIDGE(bridge.getSingleton("Router", "location"));
        QCOMPARE(bridge.getSingleton("Router", "location").value("value").toString(), QStringLiteral("/profile/edit"));

        // "pt" is saved as PT, said so, and the editor goes back.
        QVERIFY_BRIDGE(keys(bridge, {"Backspace"}));
        QVERIFY_BRIDGE(keys(bridge, {}, "pt"));
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/countryField", "text", "PT"));
        QVERIFY_BRIDGE(bridge.click(edit + "/saveButton"));
        QVERIFY_BRIDGE(waitForToast(bridge, "Profile updated."));
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "location", "/profile"));
        // Read back through the API client and not from the screen, so it shows what the server
        // stored.
        QCOMPARE(api.get("/api/v1/me").dataObject().value("country").toString(), QStringLiteral("PT"));

        // After a restart the editor starts from the saved country.
        QVERIFY_BRIDGE(bridge.tray("Quit Tessaro"));
        // The first run must have ended, and with exit code 0, before the same session is launched
        // again.
        QCOMPARE(session.app().waitForExit().describe(), AppExit::exitedWith(0));
        QString failure;
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        QVERIFY_BRIDGE(session.bridge().waitFor("page:splash"));
        // No login is made in this run: the flag turns true from what the first run kept.
        // signInAndOpen would not do here, as it waits for the onboarding page and this start is
        // checked for the splash.
        QVERIFY_BRIDGE(session.bridge().waitForSingleton("AppState", "session.loggedIn", true));
        QVERIFY_BRIDGE(session.bridge().invokeSingleton("Router", "push", {"/profile/edit"}));
        QVERIFY_BRIDGE(session.bridge().waitForValue(edit + "/countryField", "text", "PT"));
        QVERIFY_BRIDGE(session.bridge().waitForValue(edit + "/nameField", "text", "Ada Lovelace"));
    }

    void devicesSeenFromTwoComputers()
    {
        AppSession session;
        LAUNCH_APP(session);
        QString failure;
        // A second client belonging to the same session. Both sign in to the demo account, which
        // gives the two entries the device list is expected to show.
        AppProcess* other = session.launchAnother(&failure);
        QVERIFY2(other, qPrintable(failure));
        CHECKED(signInAndOpen(other->bridge(), "/home"));
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge, "/profile/devices"));

        const QString page = pageOf("profile-devices");
        QVERIFY_BRIDGE(bridge.waitForValue(page, "devices.count", 2));
        QVERIFY_BRIDGE(
            bridge.waitForValue(page + "/*[objectName=deviceCard][isCurrent=true]/thisDeviceChip", "visible", true));

        // The other computer: its card goes, with a toast naming it, and that client is
        // signed out at its next call.
        const QString otherCard = page + "/*[objectName=deviceCard][isCurrent=false]";
        // Read before the removal, because the card goes away with the device while the dialog
        // title and the toast checked below still need the name.
        const QString otherName = bridge.get(otherCard, "displayName").value("value").toString();
        QVERIFY(!otherName.isEmpty());
        QVERIFY_BRIDGE(bridge.click(otherCard + "/removeDeviceButton"));
        QVERIFY_BRIDGE(
            bridge.waitForValue("*[objectName=dialogTitle][visible=true]", "text", "Remove " + otherName + "?"));
        CHECKED(confirmDialog(bridge));
        QVERIFY_BRIDGE(waitForToast(bridge, otherName + " removed."));
        QVERIFY_BRIDGE(bridge.waitForValue(page, "devices.count", 1));
        // The other client is idle on /home and is made to call the server, since it is by the
        // refused call that it finds its session ended.
        QVERIFY_BRIDGE(nextCall(other->bridge()));
        QVERIFY_BRIDGE(other->bridge().waitForSingleton("Router", "path", "/login"));
        QVERIFY_BRIDGE(other->bridge().waitForSingleton("AppState", "session.loggedIn", false));

        // This computer: the session ends here and the sign-in screen follows.
        QVERIFY_BRIDGE(bridge.click(page + "/*[objectName=deviceCard][isCurrent=true]/removeDeviceButton"));
        CHECKED(confirmDialog(bridge));
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "path", "/login"));
        QVERIFY_BRIDGE(bridge.waitForSingleton("AppState", "session.loggedIn", false));
        // Nothing lies under the sign-in screen, so going back cannot lead to the device list of
        // the ended session.
        QCOMPARE(bridge.getSingleton("Router", "canPop").value("value").toBool(), false);
    }

    void passwordReset()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));
        const QString page = pageOf("profile");

        // With 0 established first, the 1 expected at the end can come only from the request made
        // in this case.
        QCOMPARE(outboxEntries(session, demoEmail, "reset"), 0);
        CHECKED(activateByKeyboard(bridge, page + "/changePasswordTile"));
        QVERIFY_BRIDGE(bridge.waitForValue("*[objectName=dialogMessage][visible=true]", "text",
                                           "We'll email a reset link to " + demoEmail
                                               + ". Using it signs out every device on this account."));
        CHECKED(confirmDialog(bridge));
        QVERIFY_BRIDGE(waitForToast(bridge, "Reset link sent. Check your inbox."));
        // Read after the toast, when the client has reported the request as done. Exactly 1 also
        // rules out a link sent twice.
        QCOMPARE(outboxEntries(session, demoEmail, "reset"), 1);
    }

    void signingOutEverywhere()
    {
        AppSession session;
        LAUNCH_APP(session);
        QString failure;
        AppProcess* other = session.launchAnother(&failure);
        QVERIFY2(other, qPrintable(failure));
        CHECKED(signInAndOpen(other->bridge(), "/home"));
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));
        QVERIFY_BRIDGE(bridge.invokeSingleton("AppState", "account.logoutEverywhere"));
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "path", "/login"));
        QVERIFY_BRIDGE(bridge.waitForSingleton("AppState", "session.loggedIn", false));
        // As with a removed device, the other client learns of the sign-out from its next call;
        // the client that asked goes to /login without one.
        QVERIFY_BRIDGE(nextCall(other->bridge()));
        QVERIFY_BRIDGE(other->bridge().waitForSingleton("Router", "path", "/login"));
        QVERIFY_BRIDGE(other->bridge().waitForSingleton("AppState", "session.loggedIn", false));
    }

    // Escape answers the confirmation "no": the dialog goes, nothing is done, and the
    // keyboard is back on the tile that asked.
    void escapeDismissesTheConfirmation()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));
        const QString tile = pageOf("profile") + "/signOutTile";
        CHECKED(activateByKeyboard(bridge, tile));
        QVERIFY_BRIDGE(bridge.waitForValue("*[objectName=dialogTitle][visible=true]", "text", "Sign out"));
        // The dialog opens with the focus on its cancel button. Waiting for that also makes sure
        // that Escape reaches the dialog and not the page beneath.
        QVERIFY_BRIDGE(bridge.waitForValue("*[objectName=dialogCancel][visible=true]", "activeFocus", true));
        QVERIFY_BRIDGE(keys(bridge, {"Escape"}));
        // The focus coming back to the tile marks the end of the dismissal, so the checks that
        // follow can read the state at once instead of waiting.
        QVERIFY_BRIDGE(bridge.waitForValue(tile, "activeFocus", true));
        QVERIFY(bridge.find("*[objectName=dialogTitle][visible=true]").value("items").toArray().isEmpty());
        QCOMPARE(bridge.getSingleton("AppState", "session.loggedIn").value("value").toBool(), true);
        QCOMPARE(bridge.getSingleton("Router", "location").value("value").toString(), QStringLiteral("/profile"));
        // Looks at the panel's log, the server's side, so a sign-out request would be noticed even
        // if the client still showed itself as signed in.
        QVERIFY(!session.panel().log().contains("DELETE /api/v1/auth/session"));
    }

    void accountDeletion()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));
        CHECKED(activateByKeyboard(bridge, pageOf("profile") + "/deleteAccountTile"));
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "location", "/profile/delete-account"));

        const QString page = pageOf("profile-delete-account");
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/deleteButton", "enabled", false));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/confirmationField", "activeFocus", true));
        // The button stays disabled for " delet" and is enabled at " delete ", once the next two
        // characters are in. The blanks at both ends show that surrounding spaces do not count
        // against the word.
        QVERIFY_BRIDGE(keys(bridge, {}, " delet"));
        QCOMPARE(bridge.get(page + "/deleteButton", "enabled").value("value").toBool(), false);
        QVERIFY_BRIDGE(keys(bridge, {}, "e "));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/deleteButton", "enabled", true));

        CHECKED(activateByKeyboard(bridge, page + "/deleteButton"));
        QVERIFY_BRIDGE(bridge.waitForValue("*[objectName=dialogTitle][visible=true]", "text", "Delete account?"));
        CHECKED(confirmDialog(bridge));
        QVERIFY_BRIDGE(waitForToast(bridge, "Your account has been deleted."));
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "path", "/login"));
        QVERIFY_BRIDGE(bridge.waitForSingleton("AppState", "session.loggedIn", false));
        // An empty token means that the API itself no longer accepts the account, apart from what
        // the client shows.
        QVERIFY(demoToken(session).isEmpty());
        QVERIFY_BRIDGE(bridge.invokeSingleton("AppState", "account.login", {demoEmail, demoPassword}));
        QCOMPARE(bridge.getSingleton("AppState", "session.loggedIn").value("value").toBool(), false);
    }

    // The switch writes and removes the desktop's autostart entry, which asks for a start in
    // the background; a folder that cannot be written leaves the switch off with a toast.
    void startAtSignIn()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));
        const QString toggle = pageOf("profile") + "/startAtSignInTileSwitch";
        // The path lies in the session's own profile folder, so the autostart entries of the
        // person running the test are not touched.
        const QString entryPath = session.profile().path("home/.config/autostart/tessaro.desktop");
        QCOMPARE(bridge.get(toggle, "checked").value("value").toBool(), false);

        CHECKED(activateByKeyboard(bridge, toggle));
        QVERIFY_BRIDGE(bridge.waitForValue(toggle, "checked", true));
        // Below the fold: the column scrolled to the focused switch.
        QVERIFY(bridge.get(pageOf("profile") + "/screenScroll", "contentY").value("value").toDouble() > 0);
        QFile entry(entryPath);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The line breaks on both sides make this a match of the whole line: a longer command, or
        // a key that merely ends in "Exec", would not pass.
        QVERIFY(entry.readAll().contains("\nExec=tessaro --start-minimised\n"));
        entry.close();

        // The focus is still on the switch from activateByKeyboard, so Space alone flips it back.
        QVERIFY_BRIDGE(keys(bridge, {"Space"}));
        QVERIFY_BRIDGE(bridge.waitForValue(toggle, "checked", false));
        QVERIFY(!QFile::exists(entryPath));

        // A file where the folder belongs: nothing can be written there.
        QVERIFY(QDir(session.profile().path("home/.config/autostart")).removeRecursively());
        // The folder had to be removed first, as a file cannot be created where a directory
        // stands. Unlike taking away the write permission, this obstacle also holds when the test
        // runs as root.
        QFile blocker(session.profile().path("home/.config/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_BRIDGE(keys(bridge, {"Space"}));
        QVERIFY_BRIDGE(waitForToast(bridge, "Start-up setting not saved"));
        QCOMPARE(bridge.get(toggle, "checked").value("value").toBool(), false);
    }

    // Lockdown and the local network, pressed with the pointer and the keyboard: the
    // controller gets each change (the local network along with the lockdown it shapes),
    // and once it is gone the next visit shows lockdown off, disabled, saying why.
    void connectionSwitches()
    {
        // Declared before the session, so it is destroyed after it and stays up for as long as the
        // client may call it.
        ControllerOnThread controller;
        AppSession session;
        // Given before the launch, so the client starts out with the double as its controller.
        session.useController(controller.socketPath());
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge));
        const QString page = pageOf("profile");
        const QString lockdown = page + "/lockdownTileSwitch";
        const QString localNetwork = page + "/allowLocalNetworkTileSwitch";
        QVERIFY_BRIDGE(bridge.waitForValue(lockdown, "enabled", true));
        QCOMPARE(bridge.get(lockdown, "checked").value("value").toBool(), false);
        QCOMPARE(bridge.get(lockdown, "label").value("value").toString(),
                 QStringLiteral("Block connections without VPN"));
        QCOMPARE(bridge.get(localNetwork, "label").value("value").toString(), QStringLiteral("Allow local network"));

        // Below the fold: the keyboard brings the switches into view for the pointer.
        CHECKED(focusByKeyboard(bridge, lockdown));
        QVERIFY_BRIDGE(bridge.click(lockdown));
        QVERIFY_BRIDGE(bridge.waitForValue(lockdown, "checked", true));
        // The switch and the double change on different sides of a socket, so the count is polled
        // for up to ten seconds. Each try calls count() again and gets a fresh value from the
        // controller's thread.
        QTRY_COMPARE_WITH_TIMEOUT(controller.count("setLockdown"), 1, 10000);
        QCOMPARE(controller.last("setLockdown").value("enabled"), QJsonValue(true));
        QCOMPARE(controller.last("setLockdown").value("allowLan"), QJsonValue(false));

        QVERIFY_BRIDGE(bridge.waitForValue(localNetwork, "enabled", true));
        QVERIFY_BRIDGE(bridge.click(localNetwork));
        QVERIFY_BRIDGE(bridge.waitForValue(localNetwork, "checked", true));
        // The local network has no operation of its own here; its change goes out as another
        // setLockdown carrying both values. As (enabled, allowLan), the three calls of this case
        // are (true, false), (true, true) and (false, true).
        QTRY_COMPARE_WITH_TIMEOUT(controller.count("setLockdown"), 2, 10000);
        QCOMPARE(controller.last("setLockdown").value("enabled"), QJsonValue(true));
        QCOMPARE(controller.last("setLockdown").value("allowLan"), QJsonValue(true));

        // Keyboard only: Space on the focused switch turns lockdown off.
        QVERIFY_BRIDGE(bridge.waitForValue(lockdown, "enabled", true));
        CHECKED(focusByKeyboard(bridge, lockdown));
        QVERIFY_BRIDGE(keys(bridge, {"Space"}));
        QVERIFY_BRIDGE(bridge.waitForValue(lockdown, "checked", false));
        QTRY_COMPARE_WITH_TIMEOUT(controller.count("setLockdown"), 3, 10000);
        QCOMPARE(controller.last("setLockdown").value("enabled"), QJsonValue(false));
        // Turning lockdown off still sends the local network choice made before, so allowLan stays
        // true.
        QCOMPARE(controller.last("setLockdown").value("allowLan"), QJsonValue(true));

        controller.shutDown();
        // Leaving for /home and pushing /profile again makes a new visit, which is when the page
        // is expected to find the controller gone.
        QVERIFY_BRIDGE(bridge.invokeSingleton("Router", "go", {"/home"}));
        QVERIFY_BRIDGE(bridge.invokeSingleton("Router", "push", {"/profile"}));
        QVERIFY_BRIDGE(bridge.waitForValue(page + "/lockdownTile", "subtitle", "The tunnel service is not running"));
        QVERIFY_BRIDGE(bridge.waitForValue(lockdown, "enabled", false));
        QCOMPARE(bridge.get(lockdown, "checked").value("value").toBool(), false);
        QVERIFY(session.clientLog().contains("controller unreachable (stage)"));
    }

    // Tab walks the editor's controls in reading order, starting in the first field.
    void keyboardUse()
    {
        AppSession session;
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        CHECKED(signInAndOpen(bridge, "/profile/edit"));
        const QString edit = pageOf("profile-edit");
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/nameField/fieldInput", "activeFocus", true));
        // Each Tab is sent only after the previous control is seen to have the focus, so a skipped
        // or swapped control fails at its own step.
        QVERIFY_BRIDGE(keys(bridge, {"Tab"}));
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/countryField/fieldInput", "activeFocus", true));
        QVERIFY_BRIDGE(keys(bridge, {"Tab"}));
        // The button holds the focus itself, whereas in the two fields above it is the inner
        // fieldInput that does.
        QVERIFY_BRIDGE(bridge.waitForValue(edit + "/saveButton", "activeFocus", true));
    }

    void screenMatchesItsBaseline_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("dark");
        // Five rows for each theme, ten in all. The row's tag, such as "profile-edit-dark", also
        // names the picture it is compared with, so renaming a row means renaming its picture.
        for (const bool dark : {true, false}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("profile-%s", theme) << "/profile"
                                               << "profile" << dark;
            // Scrolled to the connection switches, over a controller that answers.
            QTest::addRow("profile-connection-%s", theme) << "/profile"
                                                          << "profile" << dark;
            QTest::addRow("profile-edit-%s", theme) << "/profile/edit"
                                                    << "profile-edit" << dark;
            QTest::addRow("profile-devices-%s", theme) << "/profile/devices"
                                                       << "profile-devices" << dark;
            QTest::addRow("profile-delete-account-%s", theme) << "/profile/delete-account"
                                                              << "profile-delete-account" << dark;
        }
    }
    void screenMatchesItsBaseline()
    {
        QFETCH(QString, location);
        QFETCH(QString, route);
        QFETCH(bool, dark);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // The connection rows have the same location and route as the plain profile rows, so the
        // tag is the one thing that tells them apart. The prefix covers both themes.
        const bool connection = name.startsWith(QLatin1String("profile-connection"));
        ControllerOnThread controller; // asked only by the cases pointed at it
        AppSession session;
        // Must come before the launch. In the other rows the double runs but the client is not
        // pointed at it.
        if (connection)
            session.useController(controller.socketPath());
        LAUNCH_APP(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.waitFor("page:onboarding"));
        // The theme is set between the onboarding and the login, which is one reason signInAndOpen
        // is not used here. The wait on AppTheme makes sure that the page is later drawn in the
        // wanted colours.
        QVERIFY_BRIDGE(bridge.invokeSingleton("AppState", dark ? "themeCubit.setDark" : "themeCubit.setLight"));
        QVERIFY_BRIDGE(bridge.waitForSingleton("AppTheme", "dark", dark));
        QVERIFY_BRIDGE(bridge.invokeSingleton("AppState", "account.login", {demoEmail, demoPassword}));
        QVERIFY_BRIDGE(bridge.waitForSingleton("AppState", "session.loggedIn", true));
        // The record arrives with the first profile refresh; the editor starts from it.
        QVERIFY_BRIDGE(bridge.waitForSingleton("AppState", "session.email", demoEmail));
        // "go" and not "push": the screen is opened with nothing beneath it, and canPop turning
        // false confirms this before the page is looked at.
        QVERIFY_BRIDGE(bridge.invokeSingleton("Router", "go", {location}));
        QVERIFY_BRIDGE(bridge.waitForSingleton("Router", "canPop", false));
        QVERIFY_BRIDGE(bridge.waitForValue(pageOf(route), "visible", true));
        if (route == "profile")
            QVERIFY_BRIDGE(bridge.waitForValue(pageOf(route) + "/sinceChip", "visible", true));
        // One client is signed in here, so the list is complete with a single card; a picture
        // taken earlier could miss it.
        if (route == "profile-devices")
            QVERIFY_BRIDGE(bridge.waitForValue(pageOf(route), "devices.count", 1));
        if (connection) {
            // An enabled switch shows that the controller has answered. Only then is the section's
            // position read and used as the scroll offset, which puts the top of the section at
            // the top of the view.
            QVERIFY_BRIDGE(bridge.waitForValue(pageOf(route) + "/lockdownTileSwitch", "enabled", true));
            const QJsonValue top = bridge.get(pageOf(route) + "/connectionSection", "y").value("value");
            QVERIFY_BRIDGE(bridge.set(pageOf(route) + "/screenScroll", "contentY", top));
        }
        // The focused field's caret stays still for the picture.
        const QString field = route == "profile-edit" ? QStringLiteral("/nameField/fieldInput")
            : route == "profile-delete-account"       ? QStringLiteral("/confirmationField")
                                                      : QString();
        // Empty for the routes without a field to hold still, which then skip both steps.
        if (!field.isEmpty()) {
            // The focus has to be there first, because a Qt Quick text input shows its caret again
            // on gaining focus and would undo the setting below.
            QVERIFY_BRIDGE(bridge.waitForValue(pageOf(route) + field, "activeFocus", true));
            QVERIFY_BRIDGE(bridge.set(pageOf(route) + field, "cursorVisible", false));
        }

        // The comparison returns a description of what is wrong, and an empty one means the
        // picture matches. The description becomes the failure message.
        const QString problem = ScreenComparison::compare(bridge.screenshot(), name, AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

// No GUI application is needed in this process: the client runs in a process of its own, is driven
// over the bridge and supplies the screenshots itself.
QTEST_GUILESS_MAIN(TestProfileScreens)
#include "tst_profile_screens.moc"
