/*
 * Makes the tunnel requests through the API client and turns their answers into typed values. Each
 * request is a coroutine, so an error from the client or from reading the answer reaches the
 * caller at its co_await.
 */
#include "core/services/vpn/tunnel_api.h"

#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/network/api_response.h"

namespace {
const QString tunnelPath = QStringLiteral("/api/v1/vpn/tunnel");
const QString heartbeatPath = QStringLiteral("/api/v1/vpn/tunnel/heartbeat");
} // namespace

TunnelApi& TunnelApi::instance()
{
    return AppServices::current().get<TunnelApi>();
}

QCoro::Task<TunnelSession> TunnelApi::provision(std::optional<QString> serverId)
{
    QJsonObject body;
    if (serverId)
        body.insert(QStringLiteral("serverId"), *serverId);
    body.insert(QStringLiteral("protocol"), QStringLiteral("wireguard"));
    // The key belongs to this one call: calling provision() again draws another, so the two count
    // as separate requests.
    const ApiAnswer answer =
        co_await sl.get<ApiClient>().post(tunnelPath, body, RequestOptions::idempotent(_idempotencyKey()));
    co_return TunnelSession::fromJson(ApiResponse::object(answer));
}

QCoro::Task<TunnelTransfer> TunnelApi::heartbeat()
{
    const ApiAnswer answer = co_await sl.get<ApiClient>().post(heartbeatPath, QJsonObject(), RequestOptions::silent());
    const QJsonValue transfer = ApiResponse::object(answer).value(QLatin1String("transfer"));
    // A transfer that is missing or not an object is read as an empty one.
    co_return TunnelTransfer::fromJson(transfer.isObject() ? transfer.toObject() : QJsonObject());
}

QCoro::Task<> TunnelApi::disconnect()
{
    co_await sl.get<ApiClient>().del(tunnelPath, RequestOptions::silent());
}

QString TunnelApi::_idempotencyKey()
{
    // Seeded from the system's entropy so that two clients started at the same moment
    // never draw the same keys.
    if (!_random)
        _random = QRandomGenerator::securelySeeded();
    static const char digits[] = "0123456789abcdef";
    QString key(32, Qt::Uninitialized);
    // The string starts uninitialized and this loop fills every position. bounded(16) yields 0 to
    // 15, so a draw of 11 gives 'b', and 32 draws make 128 random bits.
    for (QChar& c : key)
        c = QLatin1Char(digits[_random->bounded(16)]);
    return key;
}
