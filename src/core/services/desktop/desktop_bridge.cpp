/*
 * Passes the requests of the QML window chrome on to the window service and supplies the version
 * text from a replaceable source. QML and C++ share the one instance that AppServices holds.
 */
#include "core/services/desktop/desktop_bridge.h"

#include "core/app/app_services.h"
#include "core/async/detached.h"
#include "core/services/desktop/desktop_window_service.h"
#include "core/utils/logging.h"

#include <QQmlEngine>

DesktopBridge::DesktopBridge(DesktopWindowService* windowService, QObject* parent)
    : QObject(parent), _windowService(windowService)
{
}

DesktopBridge& DesktopBridge::instance()
{
    return AppServices::current().get<DesktopBridge>();
}

DesktopBridge* DesktopBridge::create(QQmlEngine*, QJSEngine*)
{
    // AppServices holds the object, so the QML engine must not delete it as its own.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QString DesktopBridge::appVersion() const
{
    // An unset source and a blank answer both end in the fallback: " 1.2.0 " gives "1.2.0", "  "
    // gives "0.0.0".
    const QString version = _version ? _version().trimmed() : QString();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

void DesktopBridge::setVersionSource(std::function<QString()> source)
{
    _version = std::move(source);
    Q_EMIT appVersionChanged();
}

void DesktopBridge::minimize()
{
    if (!_windowService) {
        qCWarning(lcDesktop) << "Desktop: minimise asked without a window service";
        return;
    }
    startDetached(_windowService->minimize(), lcDesktop(), "Desktop: minimising failed");
}

void DesktopBridge::startDragging()
{
    if (_windowService)
        _windowService->startDragging();
}
