#include "config/app_startup.h"

#include "config/app_shutdown.h"
#include "config/bloc/app_state.h"
#include "config/service_locator.h"
#include "config/tessaro_app.h"
#include "core/app/app_services.h"
#include "core/async/detached.h"
#include "core/error/failure.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/auth/apple_auth_service.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/firebase_session.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/desktop/autostart_entry.h"
#include "core/services/desktop/desktop_window_service.h"
#include "core/services/desktop/qt_tray_controller.h"
#include "core/services/desktop/qt_window_controller.h"
#include "core/services/desktop/window_preparation.h"
#include "core/services/device/device_info_service.h"
#include "core/services/device/device_service.h"
#include "core/services/vpn/vpn_service.h"
#include "core/storage/local_store.h"
#include "core/theme/motion.h"
#include "core/utils/logging.h"
#include "core/utils/url_opener.h"

#include <QApplication>
#include <QCoroTask>
#include <QSystemTrayIcon>

namespace {

// The window, the tray, the services and the root component live for the whole run.
QtWindowController* windowController = nullptr;
QtTrayController* trayController = nullptr;
AppServices* services = nullptr;
TessaroApp* rootComponent = nullptr;

QCoro::Task<> startDesktop(std::unique_ptr<UrlOpener> urlOpener)
{
    windowController = new QtWindowController(qApp);
    trayController = new QtTrayController(qApp);
    // Each service is built where the sequence first asks for it, after what it uses.
    services = new AppServices({windowController, trayController});
    if (urlOpener)
        services->replace<UrlOpener>(std::move(urlOpener));
    // Nothing animates while the window sits hidden or minimised.
    QObject::connect(windowController, &WindowController::shownChanged, &Motion::instance(), &Motion::setWindowShown);
    co_await windowController->initialize();
    // Started at sign-in with the start-minimised flag, the window waits behind the tray.
    const bool hidden =
        AutostartEntry::startsHidden(QCoreApplication::arguments(), QSystemTrayIcon::isSystemTrayAvailable());
    startDetached(prepareWindow(*windowController, hidden), lcDesktop(), "Desktop: window preparation failed");
    co_await services->get<DesktopWindowService>().initialize();
}

void showRootComponent()
{
    rootComponent = new TessaroApp(*services, qApp);
    rootComponent->show(windowController->window());
}

// Registration answers with the device id, which it also stores; start-up needs none.
QCoro::Task<> registerDevice(DeviceService& devices)
{
    co_await devices.registerDevice();
}

QCoro::Task<> startup(std::unique_ptr<UrlOpener> urlOpener)
{
    qCInfo(lcApp) << "App: starting";
    co_await startDesktop(std::move(urlOpener));
    co_await LocalStore::open(LocalStore::defaultDirectory());
    initServiceLocator();
    co_await services->get<FirebaseSession>().initialize();
    co_await services->get<AppleAuthService>().probe();
    co_await services->get<DeviceInfoService>().initialize();
    co_await services->get<BootstrapService>().initialize();
    co_await services->get<VpnService>().initialize();
    services->get<TelemetryService>().start();
    startDetached(services->get<TelemetryService>().track(QStringLiteral("app.opened")), lcTelemetry(),
                  "Telemetry: could not queue 'app.opened'");
    startDetached(services->get<AuthService>().syncProfile(), lcAuth(), "Auth: profile sync failed");
    startDetached(registerDevice(services->get<DeviceService>()), lcDevice(), "Devices: registration failed");
    showRootComponent();
}

// The steps before the services (window, tray, store, device identity) have no recovery:
// when one fails the program says why and ends instead of showing a window that cannot work.
QCoro::Task<> startupOrExit(std::unique_ptr<UrlOpener> urlOpener)
{
    try {
        co_await startup(std::move(urlOpener));
        co_return;
    } catch (const Failure& failure) {
        qCCritical(lcApp).noquote() << "App: start-up failed," << failure.describe();
    } catch (const std::exception& error) {
        qCCritical(lcApp).noquote() << "App: start-up failed," << error.what();
    }
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace

int runApplication(QApplication& app, std::unique_ptr<UrlOpener> urlOpener)
{
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    // Desktops match the window to its menu entry and icon by this name (Wayland app id).
    QApplication::setDesktopFileName(QStringLiteral("app.tessaro.Tessaro"));
    startupOrExit(std::move(urlOpener)); // runs on with the event loop and frees itself
    const int code = app.exec();
    // While the application object still exists: the screens as its children would go after
    // it, and text items leaving then reach for fonts that are gone (a fatal error); left to
    // static destruction, the store's last writes would wait forever for its writer thread.
    QCoro::waitFor(shutDown(std::unique_ptr<TessaroApp>(std::exchange(rootComponent, nullptr)), AppState::settleLimit));
    return code;
}
