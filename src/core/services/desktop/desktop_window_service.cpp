/*
 * Turns close requests, tray presses and menu clicks into operations on the window and tray
 * controllers. Nothing reacts until initialize() has connected the signals; from then on a close
 * request reaches onWindowClose(), which hides or quits depending on the tray. quit() gives the
 * tunnel a limited time to go down, then removes the icon and the window. The _quitting flag keeps
 * a second quit, or a close during that wait, from starting anything new.
 */
#include "core/services/desktop/desktop_window_service.h"

#include "core/app/app_services.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QTimer>

DesktopWindowService::DesktopWindowService(WindowController& window, TrayController& tray, Tunnel tunnel,
                                           std::chrono::milliseconds disconnectLimit, QObject* parent)
    : QObject(parent), _window(window), _tray(tray), _tunnel(std::move(tunnel)), _disconnectLimit(disconnectLimit)
{
}

DesktopWindowService& DesktopWindowService::instance()
{
    return AppServices::current().get<DesktopWindowService>();
}

QString DesktopWindowService::trayIconPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("data/") + QLatin1String(trayIconAsset));
}

QList<TrayMenuItem> DesktopWindowService::trayMenu()
{
    return {
        {QStringLiteral("show"), QStringLiteral("Open Tessaro")},
        {QString(), QString(), true, true},
        {QStringLiteral("quit"), QStringLiteral("Quit Tessaro")},
    };
}

QCoro::Task<> DesktopWindowService::initialize()
{
    if (_initialized)
        co_return;
    // Set before connecting, so a second call cannot connect the signals twice and run each
    // handler twice.
    _initialized = true;
    connect(&_window, &WindowController::closeRequested, this, &DesktopWindowService::onWindowClose);
    // The connection comes first: with prevent-close on, a close request has no effect except
    // through closeRequested.
    _window.setPreventClose(true);
    connect(&_tray, &TrayController::iconLeftPressed, this,
            [this] { startDetached(showWindow(), lcDesktop(), "Desktop: showing the window failed"); });
    connect(&_tray, &TrayController::iconRightPressed, this, [this] { _tray.popUpContextMenu(); });
    connect(&_tray, &TrayController::menuItemClicked, this, &DesktopWindowService::_onTrayMenuItemClicked);
    _installTray();
    co_return;
}

void DesktopWindowService::_installTray()
{
    _tray.setIcon(trayIconPath());
    _tray.setToolTip(QStringLiteral("Tessaro"));
    _tray.setContextMenu(trayMenu());
}

void DesktopWindowService::_onTrayMenuItemClicked(const QString& key)
{
    if (key == QLatin1String("show"))
        startDetached(showWindow(), lcDesktop(), "Desktop: showing the window failed");
    else if (key == QLatin1String("quit"))
        startDetached(quit(), lcDesktop(), "Desktop: quitting failed");
}

void DesktopWindowService::onWindowClose()
{
    // The window still prevents closing while quit() waits for the tunnel, so another close
    // request lands here and is dropped.
    if (_quitting)
        return;
    if (!_tray.isAvailable()) {
        qCInfo(lcDesktop) << "Desktop: no system tray; closing the window quits";
        startDetached(quit(), lcDesktop(), "Desktop: quitting failed");
        return;
    }
    startDetached(hideToTray(), lcDesktop(), "Desktop: hiding the window failed");
}

QCoro::Task<> DesktopWindowService::hideToTray()
{
    _window.hide();
    co_return;
}

QCoro::Task<> DesktopWindowService::minimize()
{
    _window.minimize();
    co_return;
}

QCoro::Task<> DesktopWindowService::showWindow()
{
    if (_window.isMinimized())
        _window.restore();
    _window.show();
    _window.focus();
    co_return;
}

QCoro::Task<> DesktopWindowService::_disconnectTunnel()
{
    // Calling an empty std::function throws, so a missing callback counts as no tunnel.
    if (!_tunnel.hasTunnel || !_tunnel.disconnect)
        co_return;
    if (!co_await guarded(this, _tunnel.hasTunnel()))
        co_return;
    // The disconnect runs on by itself; quit waits for it at most the limit. One timer
    // wakes the wait either way: at the limit, or at once when the tunnel is down.
    auto wake = std::make_shared<QTimer>();
    wake->setSingleShot(true);
    wake->start(_disconnectLimit);
    // Shared, like the timer, because the disconnect can outlast this coroutine and still touches
    // both after the limit has passed.
    auto finished = std::make_shared<bool>(false);
    // Everything comes in as parameters, which are kept in the coroutine's frame; captures would
    // be lost with the lambda object when this function ends.
    auto run = [](Tunnel tunnel, std::shared_ptr<QTimer> wake, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        try {
            co_await tunnel.disconnect();
        } catch (...) {
            qCWarning(lcDesktop) << "Desktop: taking the tunnel down failed";
        }
        *finished = true;
        // Restarting with 0 replaces the time left: a tunnel down after 300 ms ends an 8000 ms
        // wait then.
        wake->start(0);
    };
    startDetached(run(_tunnel, wake, finished), lcDesktop(), "Desktop: taking the tunnel down failed");
    // The disconnect may already have finished by now, and then there is nothing to wait for.
    if (!*finished)
        co_await guarded(this, wake.get());
    if (!*finished)
        qCWarning(lcDesktop) << "Desktop: tunnel still up after the quit limit, quitting anyway";
}

QCoro::Task<> DesktopWindowService::quit()
{
    if (_quitting)
        co_return;
    _quitting = true;
    try {
        co_await guarded(this, _disconnectTunnel());
    } catch (...) {
        rethrowIfOwnerGone();
        qCWarning(lcDesktop) << "Desktop: checking the tunnel before quitting failed";
    }
    // The window goes last, because destroying it ends the program.
    _tray.destroy();
    _window.setPreventClose(false);
    _window.destroy();
}
