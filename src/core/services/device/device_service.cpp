#include "core/services/device/device_service.h"

#include "config/service_locator.h"
#include "core/error/failure.h"
#include "core/helpers/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_response.h"
#include "core/services/auth/session_store.h"
#include "core/services/device/device_info_service.h"
#include "core/utils/logging.h"

#include <QUrl>

#include <exception>

namespace {
const QString kDevicesPath = QStringLiteral("/api/v1/devices");

std::unique_ptr<DeviceService>& slot()
{
    static std::unique_ptr<DeviceService> service;
    return service;
}
} // namespace

DeviceService& DeviceService::instance()
{
    auto& service = slot();
    if (!service)
        service = std::make_unique<DeviceService>();
    return *service;
}

void DeviceService::setInstance(std::unique_ptr<DeviceService> service)
{
    slot() = std::move(service);
}

QString DeviceService::devicePath(const QString& deviceId)
{
    // The id comes from the server: encoded so that "/", "?" or ".." stay inside the
    // one segment instead of changing which resource is addressed.
    return kDevicesPath + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
}

QCoro::Task<std::optional<QString>> DeviceService::registerDevice()
{
    std::optional<QString> id;
    try {
        if (!SessionStore::instance().isLoggedIn())
            co_return std::nullopt;
        const ApiAnswer answer = co_await sl.get<ApiClient>().post(
            kDevicesPath, DeviceInfoService::instance().devicePayload(), RequestOptions::silent());
        id = JsonRead::optionalText(ApiResponse::object(answer).value(QLatin1StringView("id")));
        if (id)
            co_await SessionStore::instance().saveDeviceId(*id);
        co_return id;
    } catch (const Failure& failure) {
        qCWarning(lcDevice).noquote() << "Devices: registration failed" << failure.describe();
    } catch (const std::exception& error) {
        qCWarning(lcDevice).noquote() << "Devices: registration failed" << error.what();
    } catch (...) {
        qCWarning(lcDevice) << "Devices: registration failed";
    }
    co_return std::nullopt;
}

QCoro::Task<QList<DeviceRecord>> DeviceService::list()
{
    const ApiAnswer answer = co_await sl.get<ApiClient>().get(kDevicesPath);
    QList<DeviceRecord> devices;
    for (const QJsonObject& element : ApiResponse::list(answer))
        devices.append(DeviceRecord::fromJson(element));
    co_return devices;
}

QCoro::Task<> DeviceService::remove(QString deviceId)
{
    co_await sl.get<ApiClient>().del(devicePath(deviceId));
}
