#pragma once

#include "core/services/device/device_info_platform.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// This installation's identity towards the API: the installation id (made once, kept in
// the local store), the device payload, and the application's package information.
class DeviceInfoService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DeviceInfoService is a service of the application")
    Q_PROPERTY(QString version READ version NOTIFY packageInfoChanged)

public:
    static constexpr int maxOsVersionLength = 64;

    // The application's own, held by AppServices.
    static DeviceInfoService& instance();

    explicit DeviceInfoService(std::shared_ptr<DeviceInfoPlatform> platform = DeviceInfoPlatform::system(),
                               QObject* parent = nullptr);

    // Reads the package information, then makes and stores the installation id when none
    // is stored. Throws when the id cannot be stored.
    QCoro::Task<> initialize();

    // The stored installation id, or "".
    QString installationId() const;
    // The build number as an integer; 1 when missing or not a decimal number.
    int appBuild() const;
    // The package version; "0.0.0" when unknown.
    QString version() const;
    // The package name; "" when unknown.
    QString packageName() const;
    // The OS version text, trimmed; at most 64 characters, trimmed again.
    QString osVersion() const;
    // A fresh device payload: installationId, platform, model, osVersion, appVersion, appBuild.
    QJsonObject devicePayload() const;

    // A new id in the 8-4-4-4-12 layout, lower-case hex digits from the secure random
    // source, the third group starting with "4".
    static QString _generateUuid();

signals:
    void packageInfoChanged();

private:
    std::shared_ptr<DeviceInfoPlatform> _platform;
    PackageInfo _package;
};
