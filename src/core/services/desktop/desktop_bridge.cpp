#include "core/services/desktop/desktop_bridge.h"

#include "core/services/desktop/desktop_window_service.h"
#include "core/utils/detached.h"
#include "core/utils/logging.h"

#include <QQmlEngine>

DesktopBridge& DesktopBridge::instance()
{
    static DesktopBridge* bridge = new DesktopBridge;
    return *bridge;
}

DesktopBridge* DesktopBridge::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QString DesktopBridge::appVersion() const
{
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
    if (!DesktopWindowService::hasInstance()) {
        qCWarning(lcDesktop) << "Desktop: minimise asked before the window service exists";
        return;
    }
    startDetached(DesktopWindowService::instance().minimize(), lcDesktop(), "Desktop: minimising failed");
}

void DesktopBridge::startDragging()
{
    if (DesktopWindowService::hasInstance())
        DesktopWindowService::instance().startDragging();
}
