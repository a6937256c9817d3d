#pragma once

#include "core/services/device/device_service_record.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DeviceInfoService;
class SessionStore;

// The account's device registry: registers this installation, lists the account's
// devices and removes one of them.
class DeviceService : public QObject {
    Q_OBJECT
public:
    // The application's own, held by AppServices.
    static DeviceService& instance();

    DeviceService(SessionStore& session, DeviceInfoService& deviceInfo, QObject* parent = nullptr);

    // Registers this installation when signed in and stores the server's id for it.
    // Never throws; failures are logged and yield none.
    QCoro::Task<std::optional<QString>> registerDevice();
    // The account's devices. Throws the API client's failures (after its toast).
    QCoro::Task<QList<DeviceRecord>> list();
    // Removes a device. Throws the API client's failures (after its toast).
    QCoro::Task<> remove(QString deviceId);

    // "/api/v1/devices/{id}", the id encoded as one path segment.
    static QString devicePath(const QString& deviceId);

private:
    SessionStore& _session;
    DeviceInfoService& _deviceInfo;
};
