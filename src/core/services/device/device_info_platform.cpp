/*
 * Answers the device questions from build settings and from Qt. The class stays local to this
 * file, and callers get it through system() as the interface.
 */
#include "core/services/device/device_info_platform.h"

#include "build_settings.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {
class SystemDeviceInfoPlatform final : public DeviceInfoPlatform {
public:
    QCoro::Task<PackageInfo> packageInfo() override
    {
        // All four values are set, even when empty, so the fallbacks for absent values do not
        // apply with this platform.
        PackageInfo info;
        info.appName = QCoreApplication::applicationName();
        info.packageName = QString::fromUtf8(BuildSettings::packageName);
        info.version = QString::fromUtf8(BuildSettings::appVersion);
        info.buildNumber = QString::fromUtf8(BuildSettings::buildNumber);
        co_return info;
    }

    QString osVersionText() const override { return QSysInfo::prettyProductName(); }

    QString osName() const override
    {
#if defined(Q_OS_WIN)
        return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
        return QStringLiteral("macos");
#else
        // Every build for neither Windows nor macOS reports this name.
        return QStringLiteral("linux");
#endif
    }
};
} // namespace

std::shared_ptr<DeviceInfoPlatform> DeviceInfoPlatform::system()
{
    return std::make_shared<SystemDeviceInfoPlatform>();
}
