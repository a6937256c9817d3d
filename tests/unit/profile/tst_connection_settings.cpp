// The profile's connection switches over a real controller double on a local socket and a
// real store: the lockdown as the controller reads and answers it, refusals that leave a
// switch as it was with one toast, a controller that is not there, and the local network
// setting as stored and as sent with a start and under lockdown.
#include "core/services/vpn/local_network_setting.h"
#include "core/services/vpn/vpn_permission.h"
#include "features/profile/presentation/bloc/connection_settings.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/toast_log.h"
#include "support/vpn_test_rig.h"

#include <QTest>

using Behaviour = FakeTunnelController::Behaviour;

namespace {
const QString notRunning = QStringLiteral("The tunnel service is not running");
const QString failedTitle = QStringLiteral("Couldn't change the setting: ");

// A store, the VPN service over the controller double, and the screen's holder over its
// engine, as the profile page makes them.
struct Screen {
    // Members are built in this order and destroyed in reverse: the service initializer calls the
    // rig, so the rig has to come first, and the service is gone before the rig and the store are.
    TempStore store;
    VpnTestRig rig;
    std::unique_ptr<VpnService> service = rig.makeService();

    // Waits for the lockdown read to end before it returns, so callers see a settled switch. The
    // holder works on this Screen's engine and must not outlive the Screen.
    std::unique_ptr<ConnectionSettings> open()
    {
        auto settings = std::make_unique<ConnectionSettings>(service->engine());
        runTask(settings->readLockdown());
        return settings;
    }
    // Writes the setting past the holder, so a test can fix the starting value before any screen
    // is opened.
    void storeAllowLan(bool allowed) { runTask(LocalNetworkSetting::setAllowed(allowed)); }
};

// How the controller takes the change: as it should, refusing this user, refusing for a
// reason of its own, or gone since the screen opened.
void scriptChange(FakeTunnelController& controller, const QString& how)
{
    // "answer" matches no branch and leaves the controller double to its normal reply. The two
    // refusals replace only the reply to setLockdown, while "gone" takes the whole controller
    // away.
    if (how == QLatin1String("denied"))
        controller.script(QStringLiteral("setLockdown"), Behaviour::refuse(QStringLiteral("denied")));
    else if (how == QLatin1String("refused"))
        controller.script(QStringLiteral("setLockdown"),
                          Behaviour::refuse(QStringLiteral("could not record lockdown")));
    else if (how == QLatin1String("gone"))
        controller.shutDown();
}
} // namespace

class TestConnectionSettings : public QObject {
    Q_OBJECT
private slots:
    void readWhenOpened_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("lockdown");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("logged");
        QTest::newRow("off") << "off" << false << true << "";
        QTest::newRow("on") << "on" << true << true << "";
        // The change is still offered: its refusal tells the person how to be let in.
        QTest::newRow("refusing this user") << "denied" << false << true << "controller refused (stage): denied";
        QTest::newRow("not running") << "missing" << false << false << "controller unreachable (stage)";
    }
    void readWhenOpened()
    {
        QFETCH(QString, controller);
        QFETCH(QString, logged);
        Screen screen;
        // One word sets up the whole controller: "on" turns lockdown on, "denied" refuses
        // everything, "missing" shuts it down, and "off" leaves all of that alone. This has to
        // happen before open, which does the read under test.
        screen.rig.controller.setLockdown(controller == QLatin1String("on"));
        screen.rig.controller.setDenyAll(controller == QLatin1String("denied"));
        if (controller == QLatin1String("missing"))
            screen.rig.controller.shutDown();
        // Both recorders start before open, because the read itself is what may log or toast.
        LogCapture log;
        ToastLog toasts;
        const auto settings = screen.open();
        QTEST(settings->lockdown(), "lockdown");
        QTEST(settings->lockdownAvailable(), "available");
        // Ties the two together in both directions: the "not running" subtitle shows exactly when
        // the switch is unavailable. A controller that refuses the user is still available, so it
        // must show some other subtitle.
        QCOMPARE(settings->lockdownSubtitle() == notRunning, !settings->lockdownAvailable());
        QVERIFY(!settings->busy());
        // No row stores this setting, so what is seen here is its default.
        QVERIFY(!settings->allowLocalNetwork());
        // A read that fails is logged but never toasted; toasts are kept for changes the person
        // asked for.
        QVERIFY(toasts.texts.isEmpty());
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
    }

    void changeLockdown_data()
    {
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("allowLan");
        QTest::addColumn<QString>("how");
        // Where the switch ends up, which for a failed change is where it started. In "off, user
        // refused" it starts on, the change asks for off, and true is expected again.
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("toasts");
        const QStringList none;
        const QStringList refusal{failedTitle + VpnPermission::refusalText()};
        QTest::newRow("on") << false << false << "answer" << true << true << none;
        QTest::newRow("on, local network allowed") << false << true << "answer" << true << true << none;
        QTest::newRow("off") << true << false << "answer" << false << true << none;
        QTest::newRow("on, user refused") << false << false << "denied" << false << true << refusal;
        QTest::newRow("off, user refused") << true << false << "denied" << true << true << refusal;
        QTest::newRow("on, refused") << false << false << "refused" << false << true
                                     << QStringList{failedTitle + "The tunnel service did not accept the change."};
        QTest::newRow("on, controller gone") << false << false << "gone" << false << false
                                             << QStringList{failedTitle + "The tunnel service is not running."};
    }
    void changeLockdown()
    {
        QFETCH(bool, from);
        QFETCH(bool, allowLan);
        QFETCH(QString, how);
        QFETCH(bool, shown);
        Screen screen;
        FakeTunnelController& controller = screen.rig.controller;
        controller.setLockdown(from);
        screen.storeAllowLan(allowLan);
        const auto settings = screen.open();
        QCOMPARE(settings->lockdown(), from);
        // Scripted only after open, so that the first read succeeds and just the change meets the
        // refusal or the missing controller.
        scriptChange(controller, how);
        LogCapture log;
        ToastLog toasts;
        runTask(settings->changeLockdown(!from));

        QCOMPARE(settings->lockdown(), shown);
        QTEST(settings->lockdownAvailable(), "available");
        QTEST(toasts.texts, "toasts");
        QVERIFY(!settings->busy());
        // The checks below look at what the controller received and now holds, which means nothing
        // once it has been shut down.
        if (how == QLatin1String("gone"))
            return;
        // One request even when it is refused: a failed change is not tried again.
        QCOMPARE(controller.count("setLockdown"), 1);
        const QJsonObject sent = controller.last("setLockdown");
        QCOMPARE(sent.value("enabled"), QJsonValue(!from));
        // A lockdown request also carries the stored local network setting. With from false and
        // allowLan true, the controller has to receive enabled true and allowLan true.
        QCOMPARE(sent.value("allowLan"), QJsonValue(allowLan));
        QCOMPARE(controller.lockdown(), shown);
        // The toast shows a general sentence for this refusal, so the controller's own reason can
        // be found only in the log.
        if (how == QLatin1String("refused"))
            QVERIFY(log.contains("could not record lockdown"));
    }

    // One change at a time: while the controller has not answered, the switch shows the
    // change asked for and the screen takes no other.
    void oneChangeAtATime()
    {
        Screen screen;
        FakeTunnelController& controller = screen.rig.controller;
        controller.script("setLockdown", Behaviour::hold());
        const auto settings = screen.open();
        // The task is kept and not awaited here, since it cannot end before the held reply is
        // released.
        auto change = settings->changeLockdown(true);
        // Waits until the request has reached the controller, so the checks that follow really run
        // in the middle of a change.
        QTRY_COMPARE_WITH_TIMEOUT(controller.count("setLockdown"), 1, 5000);
        QVERIFY(settings->busy());
        QVERIFY(settings->lockdown());
        // Both calls have to end while the first change is still held. They are dropped, not
        // queued: the count taken after the release would otherwise exceed 1, or the stored
        // setting would be true.
        runTask(settings->changeLockdown(false));
        runTask(settings->changeAllowLocalNetwork(true));
        QVERIFY(!settings->allowLocalNetwork());
        controller.releaseHeld();
        runTask(std::move(change));
        QVERIFY(!settings->busy());
        QVERIFY(settings->lockdown());
        QCOMPARE(controller.count("setLockdown"), 1);
        QVERIFY(!LocalNetworkSetting::allowed());
    }

    // Under lockdown the controller's blocking takes the local network first; a refusal
    // leaves both the switch and the stored value as they were.
    void changeLocalNetwork_data()
    {
        QTest::addColumn<bool>("lockdown");
        QTest::addColumn<bool>("from");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stored");
        // How many setLockdown requests the change causes: 0 without lockdown, 1 with it, whether
        // or not the controller accepts.
        QTest::addColumn<int>("sent");
        QTest::addColumn<QStringList>("toasts");
        const QStringList none;
        QTest::newRow("no lockdown: stored only") << false << false << "answer" << true << 0 << none;
        QTest::newRow("no lockdown, off") << false << true << "answer" << false << 0 << none;
        QTest::newRow("lockdown: sent and stored") << true << false << "answer" << true << 1 << none;
        QTest::newRow("lockdown, off") << true << true << "answer" << false << 1 << none;
        QTest::newRow("lockdown, user refused")
            << true << false << "denied" << false << 1 << QStringList{failedTitle + VpnPermission::refusalText()};
        QTest::newRow("lockdown, refused")
            << true << true << "refused" << true << 1
            << QStringList{failedTitle + "The tunnel service did not accept the change."};
    }
    void changeLocalNetwork()
    {
        QFETCH(bool, lockdown);
        QFETCH(bool, from);
        QFETCH(QString, how);
        QFETCH(bool, stored);
        QFETCH(int, sent);
        Screen screen;
        FakeTunnelController& controller = screen.rig.controller;
        // Setting the double's state directly does not count as a request, which is why rows
        // without lockdown can expect 0.
        controller.setLockdown(lockdown);
        screen.storeAllowLan(from);
        const auto settings = screen.open();
        QCOMPARE(settings->allowLocalNetwork(), from);
        scriptChange(controller, how);
        ToastLog toasts;
        runTask(settings->changeAllowLocalNetwork(!from));

        QCOMPARE(settings->allowLocalNetwork(), stored);
        QTEST(toasts.texts, "toasts");
        QCOMPARE(controller.count("setLockdown"), sent);
        if (sent) {
            QCOMPARE(controller.last("setLockdown").value("enabled"), QJsonValue(true));
            // There is no separate request for the local network: lockdown is sent again as
            // enabled with the new value. In "lockdown, refused" the setting starts true, allowLan
            // false is sent, and the refusal leaves true stored.
            QCOMPARE(controller.last("setLockdown").value("allowLan"), QJsonValue(!from));
        }
        QCOMPARE(settings->lockdown(), lockdown);
        // What the next run and the next screen find.
        screen.store.reopen();
        QCOMPARE(LocalNetworkSetting::allowed(), stored);
        // This holder never calls readLockdown, so the setting has to be there from construction,
        // without asking the controller.
        QCOMPARE(ConnectionSettings(screen.service->engine()).allowLocalNetwork(), stored);
    }

    void allowLanSentWithStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sent");
        QTest::newRow("never set") << "" << false;
        QTest::newRow("off") << "off" << false;
        QTest::newRow("on") << "on" << true;
    }
    void allowLanSentWithStart()
    {
        QFETCH(QString, stored);
        Screen screen;
        if (!stored.isEmpty())
            screen.storeAllowLan(stored == QLatin1String("on"));
        screen.rig.controller.onStart({{"connected", 0}});
        // The service subscribes by itself after it is made; connecting waits until the controller
        // has counted it.
        QTRY_COMPARE_WITH_TIMEOUT(screen.rig.controller.subscriberCount(), 1, 5000);
        runTask(screen.service->connect(std::nullopt));
        QTEST(screen.rig.controller.last("start").value("allowLan").toBool(), "sent");
        // toBool turns a missing field into false, so the check above would pass without one. This
        // one demands a real bool in the "never set" and "off" rows too.
        QVERIFY(screen.rig.controller.last("start").value("allowLan").isBool());
    }
};

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connection_settings.moc"
