/*
 * Keeps this installation in the server's device list through the shared API client. Registration
 * posts the payload built by the device info service and stores the id from the answer in the
 * session, so it needs a signed-in user. It is best effort and ends in a log line when something
 * goes wrong, while listing and removal pass their exceptions on to the caller. All requests start
 * from one collection path, to which removal adds the encoded id.
 */
#include "core/services/device/device_service.h"

#include "core/app/app_services.h"
#include "core/app/service_locator.h"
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
} // namespace

DeviceService::DeviceService(SessionStore& session, DeviceInfoService& deviceInfo, QObject* parent)
    : QObject(parent), _session(session), _deviceInfo(deviceInfo)
{
}

DeviceService& DeviceService::instance()
{
    return AppServices::current().get<DeviceService>();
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
        // Signed out, nothing is sent, and the caller gets the same empty result as after a
        // failure.
        if (!_session.isLoggedIn())
            co_return std::nullopt;
        const ApiAnswer answer =
            co_await sl.get<ApiClient>().post(kDevicesPath, _deviceInfo.devicePayload(), RequestOptions::silent());
        id = JsonRead::optionalText(ApiResponse::object(answer).value(QLatin1StringView("id")));
        // An answer without an id is not an error: nothing is saved and the empty value is
        // returned. If saving throws, the handlers below turn that into an empty result too,
        // although the server has already answered the registration.
        if (id)
            co_await _session.saveDeviceId(*id);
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
