#include "config/app_startup.h"

#include "config/service_locator.h"
#include "core/services/vpn/vpn_service.h"
#include "core/utils/logging.h"

#include <QApplication>
#include <QCoroTask>

namespace {

QCoro::Task<> startup()
{
    qCInfo(lcApp) << "App: starting";
    // 2-4  window controller, window preparation and tray: not built yet.
    // 5    local store: not built yet.
    initServiceLocator(); // 6
    // 7-14 services start here as they land.
    co_await VpnService::instance().initialize(); // 11
    // 15   root component: not built yet.
    co_return;
}

} // namespace

int runApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    auto task = startup();
    return app.exec();
}
