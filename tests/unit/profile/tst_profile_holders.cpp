// The profile and account screens' holders against a real local API: what they send, the
// messages they show, where they navigate, and that ending the session here takes the
// tunnel down before anything else.
#include "config/routes/app_router.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/account_actions.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/google_auth_service.h"
#include "core/services/auth/session_store.h"
#include "core/services/device/device_service.h"
#include "features/profile/presentation/bloc/account_deletion.h"
#include "features/profile/presentation/bloc/profile_editor.h"
#include "features/profile/presentation/models/profile_summary.h"
#include "support/api_test_env.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/toast_log.h"
#include "support/vpn_test_rig.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {
// The user record the session starts with in the editor and session tests. It has a name but no
// country.
const QJsonObject profile{{"id", "u1"}, {"email", "ada@example.com"}, {"name", "Ada"}, {"emailVerified", true}};

// A router whose guard sees a signed-in, verified user, at `location`.
std::unique_ptr<AppRouter> routerAt(const QString& location)
{
    // The guard's answer is fixed and does not look at SessionStore, so navigation in these tests
    // does not depend on the session they save.
    auto router = std::make_unique<AppRouter>([] { return GuardState{true, true, false, false}; });
    router->go(location);
    return router;
}
} // namespace

class TestProfileHolders : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. Month names come out in English whatever the machine's locale,
    // as the expected "Since Jan 2026" needs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void summaryTexts_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("emailLine");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("devices");
        // The name has to lose its blanks. The date is 23:30 on 31 January at five hours behind
        // UTC, which is 04:30 on 1 February in UTC, so a summary that took the month from UTC
        // would say Feb.
        QTest::newRow("full") << QJsonObject{{"name", " Ada "},
                                             {"email", "ada@example.com"},
                                             {"createdAt", "2026-01-31T23:30:00-05:00"},
                                             {"entitlements", QJsonObject{{"maxDevices", 5}}}}
                              << "Ada"
                              << "ada@example.com"
                              << "Since Jan 2026"
                              << "Up to 5 devices on this plan";
        // The limit of 1 needs the singular "device". The missing name, email and date each get
        // their own substitute, which for the date is an empty text.
        QTest::newRow("one device") << QJsonObject{{"entitlements", QJsonObject{{"maxDevices", 1}}}}
                                    << "Tessaro account"
                                    << "No email on file"
                                    << ""
                                    << "Up to 1 device on this plan";
        // A date that cannot be parsed counts as no date, and without a device limit the subtitle
        // falls back to general advice.
        QTest::newRow("unparsable date") << QJsonObject{{"createdAt", "last spring"}} << "Tessaro account"
                                         << "No email on file"
                                         << ""
                                         << "Sign out devices you no longer use";
    }
    void summaryTexts()
    {
        QFETCH(QJsonObject, record);
        ApiTestEnv env;
        // The record is saved before the summary is made, so the first checks cover what it reads
        // at construction; the later save covers the update.
        QCoro::waitFor(SessionStore::instance().saveSession("t", std::nullopt, record, std::nullopt));
        ProfileSummary summary(SessionStore::instance());
        QTEST(summary.displayName(), "displayName");
        QTEST(summary.emailLine(), "emailLine");
        QTEST(summary.sinceText(), "since");
        QTEST(summary.devicesSubtitle(), "devices");

        // A changed record redraws.
        QSignalSpy changes(&summary, &ProfileSummary::changed);
        QCoro::waitFor(SessionStore::instance().saveUser(QJsonObject{{"name", "Grace Hopper"}}));
        // At least one signal, not exactly one, because a single save may announce more than one
        // change.
        QVERIFY(changes.count() >= 1);
        QCOMPARE(summary.displayName(), QStringLiteral("Grace Hopper"));
    }

    void confirmationWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("exact") << "DELETE" << true;
        // Blanks are trimmed and case is ignored, so "  delete " counts as DELETE. The rows after
        // it show that the whole word has to match, not a part or a longer text.
        QTest::newRow("lower case, blanks around") << "  delete " << true;
        QTest::newRow("one letter short") << "DELET" << false;
        QTest::newRow("more") << "DELETE!" << false;
        QTest::newRow("empty") << "" << false;
    }
    void confirmationWord()
    {
        QFETCH(QString, typed);
        ApiTestEnv env;
        auto router = routerAt("/profile/delete-account");
        // The deletion holder is given the account actions and the router, which in turn rest on
        // the environment's services. Declared in this order, they are destroyed from the holder
        // back to the environment.
        AccountActions account({env.services.get<AuthService>(), env.services.get<DeviceService>(),
                                env.services.get<SessionStore>(), env.services.get<VpnService>(),
                                env.services.get<GoogleAuthService>(), env.services.get<AppleAuthService>()});
        AccountDeletion deletion(account, *router);
        deletion.setConfirmation(typed);
        QTEST(deletion.confirmed(), "confirmed");
    }

    // A country that is not two letters never reaches the API; the API's own field message
    // shows under its field, and a failure about neither field becomes a toast.
    void editorSave_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("countryError");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<QString>("location");
        const QJsonObject saved{{"data", QJsonObject{{"name", "Ada"}, {"country", "PT"}}}};
        // Builds the API's validation answer for one field. The extra "second" message is there to
        // show that only the first message of a field reaches the person.
        const auto invalid = [](const QString& field, const QString& message) {
            return QJsonObject{{"message", "Invalid input."},
                               {"code", "VALIDATION_FAILED"},
                               {"errors", QJsonObject{{field, QJsonArray{message, "second"}}}}};
        };
        // The 200 answer is never used in this row, since the country check stops the save before
        // any request.
        QTest::newRow("one letter") << "P" << 200 << saved << false << "Use the two-letter country code, e.g. US or DE."
                                    << QStringList() << "/profile/edit";
        // The blanks are cut and the letters raised, so " pt " goes out as PT, and success leads
        // from the edit page back to /profile.
        QTest::newRow("saved") << " pt " << 200 << saved << true << "" << QStringList{"Done: Profile updated."}
                               << "/profile";
        // ZZ passes the local check because it has two letters; only the API can tell that there
        // is no such country.
        QTest::newRow("field message") << "ZZ" << 422 << invalid("country", "Unknown country.") << true
                                       << "Unknown country." << QStringList() << "/profile/edit";
        QTest::newRow("other field") << "ZZ" << 422 << invalid("email", "Bad e-mail.") << true << ""
                                     << QStringList{"Couldn't save: Bad e-mail."} << "/profile/edit";
    }
    void editorSave()
    {
        QFETCH(QString, country);
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, sent);
        ApiTestEnv env;
        QCoro::waitFor(SessionStore::instance().saveSession("t", std::nullopt, profile, std::nullopt));
        env.server.on("PATCH", "/api/v1/me", TestHttpServer::Answer::json(status, answer));
        auto router = routerAt("/profile");
        // The edit page is pushed on top of /profile, so that a successful save has a page to
        // return to.
        router->push("/profile/edit");
        ProfileEditor editor({env.services.get<AuthService>(), env.services.get<SessionStore>(), *router});
        QCOMPARE(editor.name(), QStringLiteral("Ada"));
        editor.setCountry(country);
        ToastLog toasts;
        // Every answer other than 200 makes the auth service warn. The expectation has to be in
        // place before the save, and it fails the row if the warning never comes.
        if (status != 200)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Auth: profile update failed"));
        runTask(editor.saveChanges());
        // Saving the session sends nothing to this server, so any request found here comes from
        // the editor.
        QCOMPARE(!env.server.requests().isEmpty(), sent);
        // The whole body is compared, so the email and other parts of the stored record must not
        // be sent along.
        if (sent)
            QCOMPARE(env.server.last().json().toObject(),
                     (QJsonObject{{"name", "Ada"}, {"country", country.trimmed().toUpper()}}));
        QTEST(editor.countryError(), "countryError");
        QTEST(toasts.texts, "toasts");
        QTEST(router->location(), "location");
        QVERIFY(!editor.busy());
    }

    // A save that ends after the user moved on leaves the router where it is; its toast
    // still shows.
    void editorLeavesTheRouterAloneOnceItMovedOn()
    {
        ApiTestEnv env;
        QCoro::waitFor(SessionStore::instance().saveSession("t", std::nullopt, profile, std::nullopt));
        // The delay keeps the save open after the request has arrived, which leaves time for the
        // router to move on.
        env.server.on("PATCH", "/api/v1/me",
                      TestHttpServer::Answer::json(200, QJsonObject{{"data", profile}}).withDelay(150));
        auto router = routerAt("/profile");
        router->push("/profile/edit");
        // No country is set here and the record has none, yet the save goes through: an empty
        // country is allowed, unlike a single letter.
        ProfileEditor editor({env.services.get<AuthService>(), env.services.get<SessionStore>(), *router});
        ToastLog toasts;
        // Moves the user on at the moment the server sees the request, so the save is under way
        // but not answered. The router is the connection's context, so the slot cannot run after
        // the router is gone.
        QObject::connect(&env.server, &TestHttpServer::requestReceived, router.get(),
                         [&] { router->push("/profile/devices"); });
        runTask(editor.saveChanges());
        QCOMPARE(router->location(), QStringLiteral("/profile/devices"));
        // The stack holds /profile, /profile/edit and /profile/devices. A late return to the
        // profile would have removed an entry even if the location check missed it.
        QCOMPARE(router->stack().size(), 3);
        QCOMPARE(toasts.texts, QStringList{"Done: Profile updated."});
    }

    // Whatever ends the session here stops the tunnel (and releases it at the API) before
    // the API hears of the session's end, and the session is gone afterwards.
    void endingTheSessionTakesTheTunnelDownFirst_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("sign out") << QByteArray("DELETE") << "/api/v1/auth/session";
        QTest::newRow("sign out everywhere") << QByteArray("DELETE") << "/api/v1/auth/sessions";
        QTest::newRow("delete account") << QByteArray("DELETE") << "/api/v1/me";
        QTest::newRow("remove this device") << QByteArray("DELETE") << "/api/v1/devices/d1";
    }
    void endingTheSessionTakesTheTunnelDownFirst()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        TempStore store;
        VpnTestRig rig;
        rig.controller.onStart({{"connecting", 0}, {"connected", 10}});
        rig.controller.onStop({{"disconnected", 0}});
        auto vpn = rig.makeService();
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.subscriberCount(), 1, 5000);
        runTask(vpn->connect(std::nullopt));
        // The tunnel has to be really up before the session ends, or there would be nothing to
        // stop and release.
        QTRY_COMPARE_WITH_TIMEOUT(vpn->currentStage(), VpnStage::Connected, 5000);
        // The stored device id d1 is the one the "remove this device" row removes, which is what
        // makes it this device.
        QCoro::waitFor(SessionStore::instance().saveSession("t", std::nullopt, profile, QJsonObject{{"id", "d1"}}));

        // What had happened to the tunnel when the API heard of the session's end.
        int stopsBefore = -1;
        // Both counts start at -1, which no real count can be, so a request that never came is
        // told apart from one that came before the tunnel was stopped.
        int releasesBefore = -1;
        // The counts are taken inside the handler, while the API is being asked. Reading them
        // after the call would show the same numbers even if the stop had come second.
        rig.api.on(method, path, [&](const TestHttpServer::Received&) {
            stopsBefore = rig.controller.count("stop");
            releasesBefore = rig.releaseCount();
            return TestHttpServer::Answer::empty(204);
        });
        // The VPN service is the one connected above, not one looked up in the rig's services like
        // the others, so the actions work on the tunnel that is up.
        AccountActions account({rig.services.get<AuthService>(), rig.services.get<DeviceService>(),
                                rig.services.get<SessionStore>(), *vpn, rig.services.get<GoogleAuthService>(),
                                rig.services.get<AppleAuthService>()});
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // The row's name picks the action, and any name not listed falls through to removing the
        // device. A renamed or added row needs its branch changed with it.
        if (row == "sign out")
            runTask(account.signOut());
        else if (row == "sign out everywhere")
            runTask(account.signOutEverywhere());
        else if (row == "delete account")
            QVERIFY(runTask(account.deleteAccountNow()).ok);
        else
            runTask(account.removeThisDevice(QStringLiteral("d1")));

        QCOMPARE(stopsBefore, 1);
        QCOMPARE(releasesBefore, 1);
        QVERIFY(!SessionStore::instance().isLoggedIn());
        // The stage follows the controller's report and may change a little after the action has
        // ended, so it is polled.
        QTRY_COMPARE_WITH_TIMEOUT(vpn->currentStage(), VpnStage::Disconnected, 5000);
    }
};

QTEST_MAIN(TestProfileHolders)
#include "tst_profile_holders.moc"
