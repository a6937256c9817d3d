/*
 * Assembles the running UI: the constructor prepares the QML engine, state holders, theme and
 * router guard, and show() then loads the root item into a window. The router and theme are shared
 * objects that outlive this one, so the destructor detaches them from what it lent them.
 */
#include "config/tessaro_app.h"

#include "config/bloc/app_state.h"
#include "config/routes/app_router.h"
#include "core/app/app_services.h"
#include "core/services/auth/session_store.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/desktop/desktop_bridge.h"
#include "core/services/device/device_info_service.h"
#include "core/storage/local_store.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/logging.h"

#include <QCoroQml>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

TessaroApp::TessaroApp(AppServices& services, QObject* parent) : QObject(parent)
{
    // Must precede show(), whose QML resolves its module imports through this path.
    _engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QCoro::Qml::registerTypes();
    AppFonts::instance();
    _state = std::make_unique<AppState>(AppState::Services::of(services));
    _state->attachTo(_engine);
    // The theme follows ThemeCubit, so it is created at once.
    AppTheme::instance().follow(_state->themeCubit());
    DeviceInfoService& device = services.get<DeviceInfoService>();
    services.get<DesktopBridge>().setVersionSource([&device] { return device.version(); });
    bindRouter(services.get<SessionStore>(), services.get<BootstrapService>());
}

TessaroApp::~TessaroApp()
{
    // Deleted first, while the state holders and the engine its bindings use still exist; those
    // members go after this body.
    delete _root;
    _root = nullptr;
    AppTheme::instance().follow(nullptr);
    // Drops the callback with its references to the session and bootstrap services; the guard then
    // reads a default GuardState.
    AppRouter::routes().setStateSource({});
}

void TessaroApp::bindRouter(SessionStore& session, BootstrapService& bootstrap)
{
    AppRouter& router = AppRouter::routes();
    router.setStateSource([&session, &bootstrap] {
        GuardState state;
        // While the store is closed the user counts as signed out, but the maintenance and update
        // gates below still apply.
        if (LocalStore::isOpen()) {
            state.signedIn = session.isLoggedIn();
            state.emailVerified = session.isEmailVerified();
        }
        state.maintenance = bootstrap.maintenanceEnabled();
        state.updateRequired = bootstrap.updateRequired();
        return state;
    });
    // The guard runs again whenever the session record or the configuration changes.
    connect(&session, &SessionStore::changed, &router, &AppRouter::refresh);
    connect(&bootstrap, &BootstrapService::changed, &router, &AppRouter::refresh);
    // The router chose its page before this source was set. If maintenance is already on, "/" now
    // becomes "/blocked?type=maintenance".
    router.refresh();
}

void TessaroApp::show(QQuickWindow* window)
{
    QQmlComponent component(&_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/Shell/AppRoot.qml")));
    QObject* object = component.create();
    _root = qobject_cast<QQuickItem*>(object);
    // Also covers a root that was created but is not a QQuickItem, which is why `object` is
    // deleted here.
    if (!_root) {
        qCCritical(lcUi).noquote() << "UI: the root component failed to load:" << component.errorString();
        delete object;
        return;
    }
    // This sets only the visual parent; the destructor still deletes the item.
    _root->setParentItem(window->contentItem());
    _root->setSize(window->size());
}
