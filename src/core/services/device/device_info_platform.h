#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The application's package information as the platform gives it; absent values fall
// back to the defaults of DeviceInfoService.
struct PackageInfo {
    std::optional<QString> appName;
    std::optional<QString> packageName;
    std::optional<QString> version;
    std::optional<QString> buildNumber;
};

// What the device identity needs from the platform: package information and the
// operating system's version text.
class DeviceInfoPlatform {
public:
    virtual ~DeviceInfoPlatform() = default;
    virtual QCoro::Task<PackageInfo> packageInfo() = 0;
    virtual QString osVersionText() const = 0;
    // The lower-case name of the operating system the build is made for.
    virtual QString osName() const = 0;

    // Package information from the build settings, the OS text from Qt.
    static std::shared_ptr<DeviceInfoPlatform> system();
};
