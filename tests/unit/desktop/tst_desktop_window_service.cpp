/*
 * Tests the desktop window's preparation, closing, tray and quitting without a real window, tray
 * or tunnel. Recording fakes log the calls made on them as short strings, so both the calls and
 * their order can be compared as lists. The service tests connect the fakes to a
 * DesktopWindowService, wait for initialize(), then raise a signal as the system would and look at
 * the logs and flags. Work may continue in coroutines after a signal returns, so later effects are
 * polled for. The fakes are declared before the service and so outlive it.
 */
#include "core/services/desktop/desktop_window_service.h"
#include "core/services/desktop/window_preparation.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Records every call; the window's states are plain flags.
class RecordingWindow final : public WindowController {
public:
    // One log for all methods, in call order. Tests clear it after initialize() when only what
    // follows matters.
    QStringList calls;
    // Tests also set these directly to put the window in a starting state, which leaves no trace
    // in the log.
    bool fullScreen = false, maximized = false, minimized = false, visible = false, preventClose = false;
    QSize size, minimum, maximum;

    QCoro::Task<> initialize() override
    {
        calls << "initialize";
        // Makes this a coroutine that finishes without waiting for anything.
        co_return;
    }
    QCoro::Task<> waitUntilReadyToShow() override
    {
        calls << "ready";
        co_return;
    }
    void setTitleBarHidden(bool) override { calls << "titleBarHidden"; }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override
    {
        calls << "setFullScreen";
        fullScreen = on;
    }
    bool isMaximized() const override { return maximized; }
    void unmaximize() override
    {
        calls << "unmaximize";
        maximized = false;
    }
    bool isMinimized() const override { return minimized; }
    void restore() override
    {
        calls << "restore";
        minimized = false;
    }
    void setSize(QSize s) override
    {
        calls << "setSize";
        size = s;
    }
    void centerOnPointerScreen() override { calls << "center"; }
    void setMinimumSize(QSize s) override
    {
        calls << "setMinimumSize";
        minimum = s;
    }
    void setMaximumSize(QSize s) override
    {
        calls << "setMaximumSize";
        maximum = s;
    }
    void setTitle(const QString& t) override { calls << "title:" + t; }
    // The flag is written as a number, so switching resizing off is logged as "resizable:0".
    void setResizable(bool on) override { calls << QString("resizable:%1").arg(on); }
    void setMaximizable(bool on) override { calls << QString("maximizable:%1").arg(on); }
    void show() override
    {
        calls << "show";
        visible = true;
    }
    void focus() override { calls << "focus"; }
    void hide() override
    {
        calls << "hide";
        visible = false;
    }
    void minimize() override
    {
        calls << "minimize";
        minimized = true;
    }
    void setPreventClose(bool on) override
    {
        calls << QString("preventClose:%1").arg(on);
        preventClose = on;
    }
    void startDragging() override { calls << "drag"; }
    void destroy() override
    {
        calls << "destroy";
        visible = false;
    }

    // The system's close command: a close event while prevent-close is on.
    void systemClose()
    {
        // With prevent-close on, only the signal goes out and the window stays as it is; what
        // happens next is up to the listener. Otherwise the window goes at once.
        if (preventClose)
            Q_EMIT closeRequested();
        else
            destroy();
    }
};

class RecordingTray final : public TrayController {
public:
    QStringList calls;
    QString icon, toolTip;
    QList<TrayMenuItem> menu;
    // Follows setIcon() and destroy(), and so tells whether an icon would be left behind.
    bool present = false;
    // Whether the desktop has a tray at all, which is separate from whether an icon has been set.
    bool available = true;

    void setIcon(const QString& path) override
    {
        calls << "icon";
        icon = path;
        present = true;
    }
    void setToolTip(const QString& text) override
    {
        calls << "tooltip";
        toolTip = text;
    }
    void setContextMenu(const QList<TrayMenuItem>& items) override
    {
        calls << "menu";
        menu = items;
    }
    void popUpContextMenu() override { calls << "popUp"; }
    void destroy() override
    {
        calls << "destroy";
        present = false;
    }
    bool isAvailable() const override { return available; }
};

// A tunnel whose disconnect completes when told to (or never).
struct FakeTunnel {
    bool up = false;
    int disconnects = 0;
    bool throwOnQuestion = false;
    std::shared_ptr<QTimer> downAfter;

    // Builds the two functions the service uses: one asks whether the tunnel is up, the other
    // takes it down. Both work on this object, so it must outlive the service. An empty delay
    // means the disconnect never completes.
    DesktopWindowService::Tunnel seam(std::optional<int> downAfterMs)
    {
        return {
            [this]() -> QCoro::Task<bool> {
                // Thrown inside a coroutine, so the caller meets it when it awaits the answer.
                if (throwOnQuestion)
                    throw std::runtime_error("no engine");
                co_return up;
            },
            [this, downAfterMs]() -> QCoro::Task<> {
                // Counted when asked for, not when done, so a disconnect that never ends still
                // counts as one.
                ++disconnects;
                if (!downAfterMs) {
                    // Never comes down: wait on a timer that never fires.
                    QTimer never;
                    co_await qCoro(&never, &QTimer::timeout);
                }
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(*downAfterMs);
                co_await &timer;
                // Changed only after the delay: a service that did not wait for the disconnect
                // would leave this true when it destroys the window.
                up = false;
            },
        };
    }
};

// Lets an ordinary test function wait for a task by running the event loop until the task is done,
// for at most 5 seconds.
template <typename T>
void wait(QCoro::Task<T>&& task)
{
    bool done = false;
    // The task and the flag are passed as parameters because the lambda object is gone after this
    // statement, while parameters are kept in the coroutine.
    auto run = [](QCoro::Task<T> t, bool& flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
}

} // namespace

class TestDesktopWindowService : public QObject {
    Q_OBJECT
private slots:
    void preparationAppliesTheSettingsInOrder_data();
    void preparationAppliesTheSettingsInOrder();
    void initializeInstallsTrayOnce();
    void closeHidesToTrayAndKeepsTheTunnel();
    void closeWithoutTrayQuits();
    void trayPressesShowAndOpenTheMenu();
    void unknownMenuKeysAreIgnored();
    void quit_data();
    void quit();
    void secondQuitAndCloseWhileQuittingDoNothing();
};

void TestDesktopWindowService::preparationAppliesTheSettingsInOrder_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("minimized");
    // The extra calls expected for leaving the starting state, placed between hiding the title bar
    // and setting the size.
    QTest::addColumn<QStringList>("leaving");
    QTest::newRow("normal") << false << false << false << QStringList{};
    QTest::newRow("full screen") << true << false << false << QStringList{"setFullScreen"};
    // Both states are left, the maximised one first.
    QTest::newRow("maximised and minimised") << false << true << true << QStringList{"unmaximize", "restore"};
}

void TestDesktopWindowService::preparationAppliesTheSettingsInOrder()
{
    QFETCH(bool, fullScreen);
    QFETCH(bool, maximized);
    QFETCH(bool, minimized);
    QFETCH(QStringList, leaving);
    RecordingWindow window;
    window.fullScreen = fullScreen;
    window.maximized = maximized;
    window.minimized = minimized;
    wait(prepareWindow(window));
    // A normal window gives 2 + 9 = 11 calls, and a maximised and minimised one 13. Showing comes
    // near the end, so the user does not see the window change size.
    const QStringList expected = QStringList{"ready", "titleBarHidden"} + leaving
        + QStringList{"setSize",     "center",        "setMinimumSize", "setMaximumSize", "title:Tessaro",
                      "resizable:0", "maximizable:0", "show",           "focus"};
    QCOMPARE(window.calls, expected);
    QCOMPARE(window.size, QSize(1040, 700));
    QCOMPARE(window.minimum, QSize(1040, 700));
    // The smallest and largest sizes equal the size itself, which fixes the window at 1040 by 700.
    QCOMPARE(window.maximum, QSize(1040, 700));
    QVERIFY(!window.fullScreen && !window.maximized && !window.minimized && window.visible);
}

void TestDesktopWindowService::initializeInstallsTrayOnce()
{
    RecordingWindow window;
    RecordingTray tray;
    FakeTunnel tunnel;
    DesktopWindowService service(window, tray, tunnel.seam(0));
    QVERIFY(!service.initialized() && !service.quitting());
    wait(service.initialize());
    // The second call must add nothing, as the exact lists below show: one icon, one tooltip, one
    // menu and one prevent-close.
    wait(service.initialize());
    QCOMPARE(tray.calls, (QStringList{"icon", "tooltip", "menu"}));
    QCOMPARE(window.calls, QStringList{"preventClose:1"});
    QVERIFY(tray.icon.endsWith("/data/assets/icons/tray_icon.ico"));
    QCOMPARE(tray.toolTip, QStringLiteral("Tessaro"));
    QCOMPARE(tray.menu.size(), 3);
    QCOMPARE(tray.menu[0], (TrayMenuItem{"show", "Open Tessaro"}));
    // The middle entry is only a dividing line and cannot be chosen.
    QVERIFY(tray.menu[1].separator && tray.menu[1].disabled);
    QCOMPARE(tray.menu[2], (TrayMenuItem{"quit", "Quit Tessaro"}));
    // One listener: a close request hides the window once.
    window.visible = true;
    window.systemClose();
    QTRY_COMPARE(window.calls.count("hide"), 1);
}

void TestDesktopWindowService::closeHidesToTrayAndKeepsTheTunnel()
{
    RecordingWindow window;
    RecordingTray tray;
    FakeTunnel tunnel;
    tunnel.up = true;
    DesktopWindowService service(window, tray, tunnel.seam(0));
    wait(service.initialize());
    window.visible = true;
    window.systemClose();
    QTRY_VERIFY(!window.visible);
    QVERIFY(!window.calls.contains("destroy"));
    QVERIFY(tray.present);
    // Hiding is not quitting: the tunnel stays up and no disconnect is even asked for.
    QVERIFY(tunnel.up);
    QCOMPARE(tunnel.disconnects, 0);
}

// Without a tray nothing could bring a hidden window back or quit it: closing quits,
// taking the tunnel down first.
void TestDesktopWindowService::closeWithoutTrayQuits()
{
    RecordingWindow window;
    RecordingTray tray;
    tray.available = false;
    FakeTunnel tunnel;
    tunnel.up = true;
    // The disconnect takes 20 ms, well within the limit of 1000 ms, so it can finish before the
    // window is destroyed.
    DesktopWindowService service(window, tray, tunnel.seam(20), std::chrono::milliseconds(1000));
    wait(service.initialize());
    window.visible = true;
    window.systemClose();
    // Read without polling: the service must count as quitting as soon as the close request has
    // been delivered.
    QVERIFY(service.quitting());
    QTRY_VERIFY_WITH_TIMEOUT(window.calls.contains("destroy"), 3000);
    QCOMPARE(tunnel.disconnects, 1);
    QVERIFY(!tunnel.up);
    QVERIFY(!window.calls.contains("hide"));
}

void TestDesktopWindowService::trayPressesShowAndOpenTheMenu()
{
    RecordingWindow window;
    RecordingTray tray;
    FakeTunnel tunnel;
    DesktopWindowService service(window, tray, tunnel.seam(0));
    wait(service.initialize());

    // Drops the prevent-close call logged by initialize(), so the exact comparison below sees only
    // the tray press.
    window.calls.clear();
    Q_EMIT tray.iconLeftPressed();
    QTRY_COMPARE(window.calls, (QStringList{"show", "focus"}));

    window.calls.clear();
    window.minimized = true;
    Q_EMIT tray.iconLeftPressed();
    // A minimised window is restored before it is shown. The fake's restore() clears the flag, so
    // the menu click further down expects no second restore.
    QTRY_COMPARE(window.calls, (QStringList{"restore", "show", "focus"}));

    window.calls.clear();
    Q_EMIT tray.menuItemClicked("show");
    QTRY_COMPARE(window.calls, (QStringList{"show", "focus"}));

    Q_EMIT tray.iconRightPressed();
    QCOMPARE(tray.calls.count("popUp"), 1);
}

void TestDesktopWindowService::unknownMenuKeysAreIgnored()
{
    RecordingWindow window;
    RecordingTray tray;
    FakeTunnel tunnel;
    DesktopWindowService service(window, tray, tunnel.seam(0));
    wait(service.initialize());
    window.calls.clear();
    // Keys are matched exactly, so "Show" with a capital is not the "show" entry.
    for (const char* key : {"", "Show", "exit", "separator"})
        Q_EMIT tray.menuItemClicked(key);
    // Gives any work queued by the clicks a chance to run; without it the empty log would prove
    // little.
    QCoreApplication::processEvents();
    QVERIFY(window.calls.isEmpty());
    QVERIFY(!service.quitting());
}

void TestDesktopWindowService::quit_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("questionFails");
    QTest::addColumn<int>("downAfterMs"); // -1: never
    QTest::addColumn<int>("disconnects");
    // With no tunnel up, none is taken down.
    QTest::newRow("no tunnel") << false << false << 0 << 0;
    QTest::newRow("tunnel comes down") << true << false << 20 << 1;
    // The disconnect is asked for once but never ends, so it is the limit that lets the quit go
    // on.
    QTest::newRow("tunnel never comes down") << true << false << -1 << 1;
    // The tunnel is up but the question throws: the quit must still complete, without a
    // disconnect.
    QTest::newRow("the question fails") << true << true << 0 << 0;
}

void TestDesktopWindowService::quit()
{
    QFETCH(bool, up);
    QFETCH(bool, questionFails);
    QFETCH(int, downAfterMs);
    QFETCH(int, disconnects);
    RecordingWindow window;
    RecordingTray tray;
    FakeTunnel tunnel;
    tunnel.up = up;
    tunnel.throwOnQuestion = questionFails;
    // The limit is 8 s in the program; here 150 ms stands for it.
    DesktopWindowService service(window, tray, tunnel.seam(downAfterMs < 0 ? std::nullopt : std::optional(downAfterMs)),
                                 std::chrono::milliseconds(150));
    wait(service.initialize());
    window.calls.clear();
    Q_EMIT tray.menuItemClicked("quit");
    QVERIFY(service.quitting());
    QTRY_VERIFY_WITH_TIMEOUT(window.calls.contains("destroy"), 3000);
    QCOMPARE(tunnel.disconnects, disconnects);
    // The icon is removed as part of quitting, so none is left for a program that has ended.
    QVERIFY(!tray.present);
    // Prevent-close is switched off before the window goes.
    QCOMPARE(window.calls, (QStringList{"preventClose:0", "destroy"}));
    QCOMPARE(tray.calls.last(), QStringLiteral("destroy"));
}

void TestDesktopWindowService::secondQuitAndCloseWhileQuittingDoNothing()
{
    RecordingWindow window;
    RecordingTray tray;
    FakeTunnel tunnel;
    tunnel.up = true;
    // A disconnect of 50 ms keeps the first quit unfinished while the second quit and the close
    // arrive, and stays far below the limit.
    DesktopWindowService service(window, tray, tunnel.seam(50), std::chrono::milliseconds(1000));
    wait(service.initialize());
    window.calls.clear();
    Q_EMIT tray.menuItemClicked("quit");
    Q_EMIT tray.menuItemClicked("quit");
    window.systemClose();
    QTRY_VERIFY_WITH_TIMEOUT(window.calls.contains("destroy"), 3000);
    // A second quit that ran its own course would ask for another disconnect.
    QCOMPARE(tunnel.disconnects, 1);
    QCOMPARE(window.calls.count("destroy"), 1);
    // The close must not fall back to hiding in the tray once quitting has begun, although a tray
    // is available.
    QVERIFY(!window.calls.contains("hide"));
}

QTEST_MAIN(TestDesktopWindowService)
#include "tst_desktop_window_service.moc"
