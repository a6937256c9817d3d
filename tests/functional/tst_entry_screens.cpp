// The way into the client as a person takes it: the first start through onboarding,
// signing up with a code from the e-mail, signing in, and the service's gate.
#include "app_session.h"
#include "screen_comparison.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

namespace {
const QString kRouter = QStringLiteral("Router");
// The tests sign in with this account without ever registering it, so the server must already know
// it when a case starts.
const QString kDemoEmail = QStringLiteral("demo@tessaro.test");
const QString kDemoPassword = QStringLiteral("tessaro-demo");
// Handed to the session before the launch and expected back as client_id in the address the client
// opens, which shows that the client really uses the configured value.
const QString kGoogleClient = QStringLiteral("tessaro-desktop.functional-test");
// Differs from the demo address on purpose of the check: after a Google sign-in, session.email can
// only match if the account came from the provider's form.
const QString kGoogleAccount = QStringLiteral("google.person@tessaro.test");

// The request names no item, so the text goes wherever the keyboard focus is. Callers click a
// field first or rely on the focus an earlier key left behind.
QJsonObject typeText(BridgeClient& bridge, const QString& text)
{
    return bridge.request({{"cmd", "keys"}, {"text", text}});
}

// Uses the same command as typeText, but passes a named key in the "keys" array instead of literal
// text, so "Return" is pressed and not spelled out.
QJsonObject pressKey(BridgeClient& bridge, const QString& key)
{
    return bridge.request({{"cmd", "keys"}, {"keys", QJsonArray{key}}});
}

// Keeps only the "value" of the reply. A reply without one yields an undefined QJsonValue, which
// equals neither true nor false, so a comparison with either fails instead of passing by accident.
QJsonValue valueOf(BridgeClient& bridge, const QString& path, const QString& property)
{
    return bridge.get(path, property).value(QStringLiteral("value"));
}

// The newest code the devpanel e-mailed to `address` ("" when none).
QString mailedCode(const AppSession& session, const QString& address)
{
    // Each match overwrites the one before, so the last entry in the outbox wins. The outbox is
    // read once, without waiting, so call this only after the screen shows that the server has
    // handled the request that sends the mail.
    QString code;
    for (const QJsonValue& entry : session.admin().get(QStringLiteral("/dev/outbox")).json().toArray()) {
        const QJsonObject mail = entry.toObject();
        if (mail.value("to").toString() == address && mail.value("kind").toString() == QLatin1String("verification"))
            code = mail.value("code").toString();
    }
    return code;
}

// The router's stack has finished its transition: the stack takes no input while it moves.
QJsonObject settled(BridgeClient& bridge)
{
    // Needed after waiting for a path or a page, because either can be there while the stack is
    // still moving, and a click sent then would be lost.
    return bridge.waitForValue(QStringLiteral("routerView"), QStringLiteral("busy"), false);
}

// The address the client last handed to the browser ("" while none).
QUrl lastOpened(BridgeClient& bridge)
{
    // Strict parsing rejects a malformed address instead of quietly repairing it, so the tests see
    // what the client really produced.
    return QUrl(bridge.request({{"cmd", "lastUrl"}}).value("url").toString(), QUrl::StrictMode);
}

// Counts how often the devpanel's log shows a request, which lets a case prove that something was
// sent exactly once or not at all.
qsizetype requestsTo(AppSession& session, const QString& methodAndPath)
{
    // The space after the path ends the match: "POST /api/v1/auth/register" does not count a
    // longer path that begins the same way, nor the same path with a query string. Escaping keeps
    // characters of the path from acting as pattern syntax.
    return session.panel().log().count(
        QRegularExpression(QStringLiteral("\\b%1 ").arg(QRegularExpression::escape(methodAndPath))));
}
} // namespace

// A fresh profile through onboarding onto the sign-in screen, ready to type.
#define REACH_SIGN_IN(session)                                                                                         \
    do {                                                                                                               \
        LAUNCH_APP(session);                                                                                           \
        QVERIFY_BRIDGE(                                                                                                \
            (session).bridge().waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/onboarding")));      \
        QVERIFY_BRIDGE(settled((session).bridge()));                                                                   \
        QVERIFY_BRIDGE((session).bridge().click(QStringLiteral("page:onboarding/getStartedButton")));                  \
        QVERIFY_BRIDGE(                                                                                                \
            (session).bridge().waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/login")));           \
        QVERIFY_BRIDGE(settled((session).bridge()));                                                                   \
    } while (false)

// Every case builds its own AppSession, so none depends on what another left behind. Cases that
// begin at sign-in use REACH_SIGN_IN; those that need a server state before the client's first
// request call prepare, set the state through admin and then launch. The checking macros return
// from the function they stand in, so a failed step ends its case.
class TestEntryScreens : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the first case, so the folder is in the output even if a later
    // case hangs.
    void initTestCase() { qInfo().noquote() << "artifacts of failing cases go to" << AppSession::artifactsRoot(); }

    void firstStartOnboardsOnceThenSignInComesFirst()
    {
        // One session serves both starts. The second launch must find the profile the first one
        // wrote, whereas a new session would begin at onboarding again.
        AppSession session;
        REACH_SIGN_IN(session);
        // The client has to end by itself, with code 0, before it is launched again; a crash or a
        // kill would not show that a normal exit keeps the onboarding state.
        QVERIFY_BRIDGE(session.bridge().tray(QStringLiteral("Quit Tessaro")));
        QCOMPARE(session.app().waitForExit().describe(), AppExit::exitedWith(0));

        QString failure;
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("page:login")));
        QCOMPARE(bridge.getSingleton(kRouter, QStringLiteral("path")).value("value").toString(),
                 QStringLiteral("/login"));
        // The path alone would not reveal an onboarding page still sitting in the stack beneath
        // sign-in, so the search for it must come back empty.
        QCOMPARE(bridge.find(QStringLiteral("page:onboarding")).value("items").toArray().size(), 0);
    }

    void signUpNeedsEightCharactersThenTheMailedCode()
    {
        AppSession session;
        REACH_SIGN_IN(session);
        BridgeClient& bridge = session.bridge();
        const QString address = QStringLiteral("new.person@tessaro.test");

        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/createAccountButton")));
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("page:register")));
        QVERIFY_BRIDGE(settled(bridge));
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:register/emailField/fieldInput")));
        QVERIFY_BRIDGE(typeText(bridge, address));
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:register/passwordField/fieldInput")));
        // Seven characters, one short of the minimum, with a valid address above, so the length
        // alone causes the refusal.
        QVERIFY_BRIDGE(typeText(bridge, QStringLiteral("seven77")));
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Return")));
        QVERIFY_BRIDGE(
            bridge.waitForValue(QStringLiteral("page:register/formError"), QStringLiteral("text"),
                                QStringLiteral("Enter a valid email and a password of at least 8 characters.")));
        // The text and the visibility are separate properties: a message could be set on an item
        // that stays hidden.
        QCOMPARE(valueOf(bridge, QStringLiteral("page:register/formError"), QStringLiteral("visible")),
                 QJsonValue(true));

        // No click comes first: the focus is still in the password field, so this adds to what is
        // there and makes "seven778", exactly eight characters. It also shows that a refused
        // attempt keeps the input.
        QVERIFY_BRIDGE(typeText(bridge, QStringLiteral("8")));
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Return")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/verify-email")));
        // Only the second attempt reached the server.
        QCOMPARE(requestsTo(session, QStringLiteral("POST /api/v1/auth/register")), 1);

        const QString page = QStringLiteral("page:verify-email");
        QVERIFY_BRIDGE(settled(bridge));
        // The countdown is already running while the page settles, so up to two seconds may have
        // gone: 58, 59 and 60 pass.
        const int cooldown = valueOf(bridge, page, QStringLiteral("form.cooldown")).toInt();
        QVERIFY2(cooldown >= 58 && cooldown <= 60, qPrintable(QString::number(cooldown)));
        const QString resend = page + QStringLiteral("/resendButton");
        QCOMPARE(valueOf(bridge, resend, QStringLiteral("enabled")), QJsonValue(false));
        // Waiting for the next lower number proves that the countdown moves. If 59 was read above,
        // the label must come to "Send a new code (58s)".
        QVERIFY_BRIDGE(bridge.waitForValue(resend, QStringLiteral("label"),
                                           QStringLiteral("Send a new code (%1s)").arg(cooldown - 1)));
        // Checked again after a tick, since the button must stay disabled for as long as the
        // countdown runs and not just at its start.
        QCOMPARE(valueOf(bridge, resend, QStringLiteral("enabled")), QJsonValue(false));
        QVERIFY2(valueOf(bridge, page + QStringLiteral("/codeDestination"), QStringLiteral("text"))
                     .toString()
                     .contains(address),
                 "the screen names the address the code went to");

        // The verification screen is already showing, so the registration has been answered and
        // its mail can be looked up.
        const QString code = mailedCode(session, address);
        // Also catches a missing mail, for which mailedCode returns an empty string, before
        // anything is typed.
        QCOMPARE(code.size(), 6);
        // Letters are refused, and nothing past the sixth digit is taken.
        QVERIFY_BRIDGE(bridge.click(page + QStringLiteral("/codeField")));
        // For a code of 123456 this types "ab123x45697". The field has to drop a, b and x, keep
        // the six digits in order and ignore the final 9 and 7, leaving 123456.
        QVERIFY_BRIDGE(typeText(
            bridge, QStringLiteral("ab") + code.left(3) + QStringLiteral("x") + code.mid(3) + QStringLiteral("97")));
        QCOMPARE(valueOf(bridge, page + QStringLiteral("/codeField"), QStringLiteral("text")).toString(), code);
        QVERIFY_BRIDGE(bridge.click(page + QStringLiteral("/confirmButton")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/home")));
        // Reaching home is not enough: the session itself must also record the address as
        // verified.
        QVERIFY_BRIDGE(
            bridge.waitForSingleton(QStringLiteral("AppState"), QStringLiteral("session.emailVerified"), true));
    }

    void signInTrimsTheAddress()
    {
        AppSession session;
        REACH_SIGN_IN(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/emailField/fieldInput")));
        // Two spaces on either side of the address; the session must end up holding it without
        // them.
        QVERIFY_BRIDGE(typeText(bridge, QStringLiteral("  ") + kDemoEmail + QStringLiteral("  ")));
        // Return in the e-mail field moves the focus on to the password field, which is why the
        // password is typed next without a click. The second Return submits the form.
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Return")));
        QVERIFY_BRIDGE(typeText(bridge, kDemoPassword));
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Return")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/home")));
        QCOMPARE(
            bridge.getSingleton(QStringLiteral("AppState"), QStringLiteral("session.email")).value("value").toString(),
            kDemoEmail);
    }

    void wrongPasswordShowsTheServersMessageUnderTheField()
    {
        AppSession session;
        REACH_SIGN_IN(session);
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/emailField/fieldInput")));
        QVERIFY_BRIDGE(typeText(bridge, kDemoEmail));
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/passwordField/fieldInput")));
        // The account exists and only the password is wrong, so the refusal comes from the server
        // and not from the form's own validation.
        QVERIFY_BRIDGE(typeText(bridge, QStringLiteral("not-the-password")));
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/signInButton")));
        const QString error = QStringLiteral("page:login/formError");
        QVERIFY_BRIDGE(bridge.waitForValue(error, QStringLiteral("text"),
                                           QStringLiteral("The e-mail address or password is incorrect.")));
        QVERIFY_BRIDGE(bridge.waitForValue(error, QStringLiteral("visible"), true));

        const QJsonObject field =
            bridge.find(QStringLiteral("page:login/passwordField")).value("items").toArray().first().toObject();
        const QJsonObject line = bridge.find(error).value("items").toArray().first().toObject();
        // The message must start at or below the field's lower edge and at most 24 units under it.
        // With a field at y 300 and 56 high, the edge is 356 and a message from 356 to 380 passes.
        const double fieldBottom = field.value("y").toDouble() + field.value("height").toDouble();
        QVERIFY(line.value("y").toDouble() >= fieldBottom);
        QVERIFY(line.value("y").toDouble() <= fieldBottom + 24);
        // The screen reports the failure itself: the API client adds no toast.
        QCOMPARE(bridge.find(QStringLiteral("*[objectName=toast]")).value("items").toArray().size(), 0);
        QCOMPARE(bridge.getSingleton(kRouter, QStringLiteral("path")).value("value").toString(),
                 QStringLiteral("/login"));
        // The button must have left its loading state, so that the person can try again at once.
        QCOMPARE(valueOf(bridge, QStringLiteral("page:login/signInButton"), QStringLiteral("loading")),
                 QJsonValue(false));
    }

    // Google sign-in at the devpanel's stand-in, the test playing the browser: it loads
    // the address the client opened, answers the provider's account form and follows its
    // redirect to the client's loopback listener. Refused or never answered, the screen
    // says nothing; a sign-in left open in the browser does not hold up the password.
    void googleSignIn_data()
    {
        QTest::addColumn<QString>("decision"); // the form's answer; "" never loads the page
        QTest::newRow("allowed") << QStringLiteral("allow");
        QTest::newRow("cancelled in the browser") << QStringLiteral("deny");
        QTest::newRow("never followed") << QString();
    }
    void googleSignIn()
    {
        QFETCH(QString, decision);
        AppSession session;
        // Has to come before REACH_SIGN_IN, which launches the client; the Google button is then
        // expected on the sign-in screen.
        session.offerGoogleSignIn(kGoogleClient);
        REACH_SIGN_IN(session);
        BridgeClient& bridge = session.bridge();
        const QString button = QStringLiteral("page:login/googleButton");
        QVERIFY_BRIDGE(bridge.waitForValue(button, QStringLiteral("visible"), true));
        activateByKeyboard(bridge, button);
        // A check that fails inside a helper returns from that helper only, so the case has to ask
        // for the failure and stop by itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY_BRIDGE(bridge.waitForValue(button, QStringLiteral("loading"), true));
        // The address is opened some time after the button starts loading, so it is polled for up
        // to ten seconds instead of read once.
        QTRY_VERIFY_WITH_TIMEOUT(!lastOpened(bridge).isEmpty(), 10000);
        const QUrl authorize = lastOpened(bridge);
        // The path starts with a slash, so it replaces any path of the panel's address and keeps
        // the scheme, host and port.
        const QUrl provider = session.panel().oauth().resolved(QUrl(QStringLiteral("/oauth/authorize")));
        // Compares everything but the query, whose parameters are checked one by one below.
        QCOMPARE(authorize.adjusted(QUrl::RemoveQuery), provider);
        const QUrlQuery asked(authorize);
        // Full decoding turns escapes such as %2F back into plain characters. Without it,
        // redirect_uri could not be compared with the callback address, and the form would encode
        // the values a second time.
        const auto askedFor = [&asked](const char* name) {
            return asked.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        };
        QCOMPARE(askedFor("client_id"), kGoogleClient);
        // S256 is the PKCE method in which the challenge is a SHA-256 hash of a verifier, which
        // the client reveals only when it redeems the code.
        QCOMPARE(askedFor("code_challenge_method"), QStringLiteral("S256"));

        if (!decision.isEmpty()) {
            HttpClient browser;
            QCOMPARE(browser.get(authorize.toString(QUrl::FullyEncoded)).status, 200);
            // Sends the parameters of the client's own request back along with the person's
            // answer, as the provider's page would. The state must return unchanged for the client
            // to recognise the reply as its own.
            const HttpResult answered = browser.form(provider.toString(),
                                                     {
                                                         {QStringLiteral("client_id"), askedFor("client_id")},
                                                         {QStringLiteral("redirect_uri"), askedFor("redirect_uri")},
                                                         {QStringLiteral("state"), askedFor("state")},
                                                         {QStringLiteral("code_challenge"), askedFor("code_challenge")},
                                                         {QStringLiteral("email"), kGoogleAccount},
                                                         {QStringLiteral("name"), QStringLiteral("Grace Hopper")},
                                                         {QStringLiteral("decision"), decision},
                                                     });
            // The 302 itself is expected here, so the redirect is not followed automatically; the
            // test reads the Location header and makes the next request itself. Both allowing and
            // refusing lead to a redirect.
            QCOMPARE(answered.status, 302);
            const QUrl callback(QString::fromUtf8(answered.header("Location")), QUrl::StrictMode);
            // The provider may only add a query to the address the client asked for; scheme, host,
            // port and path must be the same.
            QCOMPARE(callback.adjusted(QUrl::RemoveQuery).toString(), askedFor("redirect_uri"));
            // The client's listener answers a refusal with a page as well, so the browser is not
            // left with an error.
            QCOMPARE(browser.get(callback.toString(QUrl::FullyEncoded)).status, 200);
        }
        if (decision == QLatin1String("allow")) {
            QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/home")));
            QCOMPARE(bridge.getSingleton(QStringLiteral("AppState"), QStringLiteral("session.email"))
                         .value("value")
                         .toString(),
                     kGoogleAccount);
            // The sign-in must reach the service once: a second request would mean the callback
            // was handled twice.
            QCOMPARE(requestsTo(session, QStringLiteral("POST /api/v1/auth/social")), 1);
            // What follows applies only to the two rows in which no Google sign-in took place.
            return;
        }
        // Refused, the button is free again; never answered, it waits on.
        if (decision == QLatin1String("deny"))
            QVERIFY_BRIDGE(bridge.waitForValue(button, QStringLiteral("loading"), false));
        else
            QCOMPARE(valueOf(bridge, button, QStringLiteral("loading")), QJsonValue(true));
        QCOMPARE(valueOf(bridge, QStringLiteral("page:login/formError"), QStringLiteral("text")),
                 QJsonValue(QString()));
        QCOMPARE(bridge.find(QStringLiteral("*[objectName=toast]")).value("items").toArray().size(), 0);
        QCOMPARE(bridge.getSingleton(kRouter, QStringLiteral("path")).value("value").toString(),
                 QStringLiteral("/login"));
        // Without consent there is nothing to redeem, so neither the provider's token endpoint nor
        // the service's social sign-in may have been called.
        QCOMPARE(requestsTo(session, QStringLiteral("POST /oauth/token")), 0);
        QCOMPARE(requestsTo(session, QStringLiteral("POST /api/v1/auth/social")), 0);

        // The password still signs in, whatever the browser does.
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/emailField/fieldInput")));
        QVERIFY_BRIDGE(typeText(bridge, kDemoEmail));
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:login/passwordField/fieldInput")));
        QVERIFY_BRIDGE(typeText(bridge, kDemoPassword));
        QVERIFY_BRIDGE(pressKey(bridge, QStringLiteral("Return")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/home")));
    }

    void maintenanceGateLiftsOnRetry()
    {
        AppSession session;
        QString failure;
        // Prepares the session without starting the client, so that the server's state can be set
        // first. If that fails, the case is skipped with the reason and not counted as a failure.
        if (!session.prepare(&failure))
            QSKIP(qPrintable(failure));
        // Set before the launch because the client has to meet the gate on its way in; the message
        // travels from here to the gate's text.
        QCOMPARE(session.admin()
                     .post(QStringLiteral("/dev/maintenance"), {{"enabled", true}, {"message", "Back soon"}})
                     .status,
                 200);
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.waitForValue(QStringLiteral("page:blocked/gateMessage"), QStringLiteral("text"),
                                           QStringLiteral("Back soon")));
        QVERIFY_BRIDGE(settled(bridge));
        // The maintenance and update gates share one page and differ in their buttons: this one
        // offers a retry and no update, the update gate the reverse.
        QCOMPARE(valueOf(bridge, QStringLiteral("page:blocked/updateButton"), QStringLiteral("visible")),
                 QJsonValue(false));

        // Maintenance must be off before the click, since the retry asks the server again and
        // would otherwise land on the same gate.
        QCOMPARE(session.admin().post(QStringLiteral("/dev/maintenance"), {{"enabled", false}}).status, 200);
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:blocked/retryButton")));
        // Lifted: the start decides again, and a fresh profile is onboarded.
        QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/onboarding")));
    }

    void updateGateOffersTheStoreWhenItHasOne_data()
    {
        QTest::addColumn<QString>("storeUrl");
        QTest::newRow("with a store address") << QStringLiteral("https://store.tessaro.test/desktop");
        QTest::newRow("without one") << QString();
    }
    void updateGateOffersTheStoreWhenItHasOne()
    {
        QFETCH(QString, storeUrl);
        AppSession session;
        QString failure;
        if (!session.prepare(&failure))
            QSKIP(qPrintable(failure));
        QJsonObject update{{"required", true}};
        // In the row without a store the key is left out altogether, not sent as an empty string.
        if (!storeUrl.isEmpty())
            update.insert("storeUrl", storeUrl);
        QCOMPARE(session.admin().post(QStringLiteral("/dev/update"), update).status, 200);
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        BridgeClient& bridge = session.bridge();
        QVERIFY_BRIDGE(bridge.waitFor(QStringLiteral("page:blocked")));
        QVERIFY_BRIDGE(settled(bridge));
        // Reads "location" where other checks read "path", because the query is what tells the
        // update gate from the other kinds of block.
        QCOMPARE(bridge.getSingleton(kRouter, QStringLiteral("location")).value("value").toString(),
                 QStringLiteral("/blocked?type=update"));
        QCOMPARE(valueOf(bridge, QStringLiteral("page:blocked/retryButton"), QStringLiteral("visible")),
                 QJsonValue(false));
        // The button appears only when there is an address to open, so its visibility must follow
        // the row: true with a store, false without.
        QCOMPARE(valueOf(bridge, QStringLiteral("page:blocked/updateButton"), QStringLiteral("visible")),
                 QJsonValue(!storeUrl.isEmpty()));
        if (storeUrl.isEmpty())
            return;
        QVERIFY_BRIDGE(bridge.click(QStringLiteral("page:blocked/updateButton")));
        // Compares the raw string, without passing it through QUrl, so any change to the address
        // on its way to the browser shows up.
        QCOMPARE(bridge.request({{"cmd", "lastUrl"}}).value("url").toString(), storeUrl);
    }

    // The screens on the way in against their pictures, in both themes (onboarding and
    // the maintenance gate are the app screens' own).
    void screenMatchesItsBaseline_data()
    {
        QTest::addColumn<QString>("endpoint"); // the server state set before the start, if any
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("account");  // "demo" signs in, "new" signs up, "" stays out
        QTest::addColumn<QString>("location"); // where to go once started ("" stays)
        QTest::addColumn<QString>("page");
        const QJsonObject update{{"required", true}, {"storeUrl", "https://store.tessaro.test/desktop"}};
        // Gives twelve rows, six screens in two themes. The row's name does double duty: it names
        // the picture to compare with, and its ending tells the test which theme to set, so a
        // renamed row needs its picture renamed too.
        for (const bool dark : {true, false}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("sign-in-%s", theme) << QString() << QJsonObject() << QString() << "/login"
                                               << "page:login";
            QTest::addRow("sign-up-%s", theme) << QString() << QJsonObject() << QString() << "/register"
                                               << "page:register";
            QTest::addRow("verify-email-%s", theme)
                << QString() << QJsonObject() << "new" << QString() << "page:verify-email";
            QTest::addRow("update-gate-%s", theme)
                << "/dev/update" << update << QString() << QString() << "page:blocked";
            // Signed out, the guard sends an unknown location to sign-in.
            QTest::addRow("not-found-%s", theme) << QString() << QJsonObject() << "demo"
                                                 << "/no-such-screen"
                                                 << "page:error";
            // The address is escaped because it is itself a value within a query. Decoded, the
            // title is "Privacy policy" and the colon and slashes of the url return.
            QTest::addRow("web-page-%s", theme)
                << QString() << QJsonObject() << "demo"
                << "/webview?title=Privacy%20policy&url=https%3A%2F%2Ftessaro.test%2Fprivacy"
                << "page:webview";
        }
    }
    void screenMatchesItsBaseline()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, body);
        QFETCH(QString, account);
        QFETCH(QString, location);
        QFETCH(QString, page);
        // Takes the theme from the row's name: "sign-in-dark" gives true, "sign-in-light" false.
        const bool dark = QByteArray(QTest::currentDataTag()).endsWith("-dark");
        AppSession session;
        QString failure;
        if (!session.prepare(&failure))
            QSKIP(qPrintable(failure));
        if (!endpoint.isEmpty())
            QCOMPARE(session.admin().post(endpoint, body).status, 200);
        QVERIFY2(session.launch(&failure), qPrintable(failure));
        BridgeClient& bridge = session.bridge();
        // Without a gate the start ends at onboarding, and moving on before that could be undone
        // by the start's own navigation. Rows with an endpoint never get there, so waiting would
        // only time out.
        if (endpoint.isEmpty())
            QVERIFY_BRIDGE(bridge.waitForSingleton(kRouter, QStringLiteral("path"), QStringLiteral("/onboarding")));
        if (account == QLatin1String("demo")) {
            // Signs in through the app's state instead of the form, as the form has cases of its
            // own and only the resulting screen matters here.
            QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"), QStringLiteral("account.login"),
                                                  {kDemoEmail, kDemoPassword}));
            // The session must be signed in before the next step, or the guard would send the
            // unknown location to sign-in and the error page would never show.
            QVERIFY_BRIDGE(
                bridge.waitForSingleton(QStringLiteral("AppState"), QStringLiteral("session.loggedIn"), true));
        } else if (account == QLatin1String("new")) {
            // The row that signs up has no location to visit: registering leads to the
            // verification page by itself, and the wait for the page below covers the delay.
            QVERIFY_BRIDGE(bridge.invokeSingleton(
                QStringLiteral("AppState"), QStringLiteral("account.registerAccount"),
                {QStringLiteral("look@tessaro.test"), QString(), QStringLiteral("a-fine-password")}));
        }
        // Signed-out rows navigate with "go", signed-in ones with "push"; rows with an empty
        // location stay where the start or the sign-up has brought them.
        if (!location.isEmpty())
            QVERIFY_BRIDGE(bridge.invokeSingleton(
                kRouter, account.isEmpty() ? QStringLiteral("go") : QStringLiteral("push"), {location}));
        QVERIFY_BRIDGE(bridge.waitFor(page));
        QVERIFY_BRIDGE(settled(bridge));
        // The theme is set explicitly for light as well as dark, so the picture does not depend on
        // the default. It is set last, and AppTheme must confirm it before the screenshot, or the
        // old colours could be captured.
        QVERIFY_BRIDGE(bridge.invokeSingleton(QStringLiteral("AppState"),
                                              dark ? QStringLiteral("themeCubit.setDark")
                                                   : QStringLiteral("themeCubit.setLight")));
        QVERIFY_BRIDGE(bridge.waitForSingleton(QStringLiteral("AppTheme"), QStringLiteral("dark"), dark));

        // An empty result means the screenshot matches; otherwise the text says what differs and
        // becomes the failure message.
        const QString problem = ScreenComparison::compare(
            bridge.screenshot(), QString::fromLatin1(QTest::currentDataTag()), AppSession::artifactsFolder());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

// The client runs as a separate process driven over the bridge, so the test itself needs only a
// core application and no display connection. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEntryScreens)
#include "tst_entry_screens.moc"
