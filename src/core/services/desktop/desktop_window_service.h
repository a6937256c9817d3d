#pragma once

#include "core/services/desktop/tray_controller.h"
#include "core/services/desktop/window_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

// The window's close behaviour, the tray icon and its menu, and the show, hide, minimise
// and quit operations. Closing the window hides it to the tray; only the tray's quit ends
// the program, after taking the tunnel down. Where the desktop has no tray, closing the
// window is that quit: a hidden window could be neither reopened nor quit, and would
// keep a tunnel up that nobody can take down.
class DesktopWindowService : public QObject {
    Q_OBJECT
public:
    // What quit needs of the tunnel: whether one may be up (on its way up or down
    // included), and taking it down.
    struct Tunnel {
        std::function<QCoro::Task<bool>()> hasTunnel;
        std::function<QCoro::Task<>()> disconnect;
    };

    static constexpr auto trayIconAsset = "assets/icons/tray_icon.ico";
    static constexpr std::chrono::milliseconds quitDisconnectLimit{8000};

    DesktopWindowService(WindowController& window, TrayController& tray, Tunnel tunnel,
                         std::chrono::milliseconds disconnectLimit = quitDisconnectLimit, QObject* parent = nullptr);

    // The application's own, held by AppServices.
    static DesktopWindowService& instance();

    bool initialized() const { return _initialized; }
    bool quitting() const { return _quitting; }

    QCoro::Task<> initialize();
    void onWindowClose();
    QCoro::Task<> hideToTray();
    QCoro::Task<> minimize();
    QCoro::Task<> showWindow();
    QCoro::Task<> quit();
    // Moves the window with the pointer (the title bar's drag).
    void startDragging() { _window.startDragging(); }

    // The tray icon file: "assets/icons/tray_icon.ico" in the "data" folder beside the executable.
    static QString trayIconPath();
    static QList<TrayMenuItem> trayMenu();

private:
    void _installTray();
    void _onTrayMenuItemClicked(const QString& key);
    QCoro::Task<> _disconnectTunnel();

    WindowController& _window;
    TrayController& _tray;
    Tunnel _tunnel;
    std::chrono::milliseconds _disconnectLimit;
    bool _initialized = false;
    bool _quitting = false;
};
