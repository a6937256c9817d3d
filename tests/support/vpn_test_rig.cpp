#include "support/vpn_test_rig.h"

#include "config/service_locator.h"
#include "core/network/api_client.h"
#include "core/services/device/linux_device_stats_channel.h"
#include "core/services/vpn/tunnel_api.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/services/vpn/wireguard_engine.h"

namespace {
const QString tunnelPath = QStringLiteral("/api/v1/vpn/tunnel");
const QString heartbeatPath = QStringLiteral("/api/v1/vpn/tunnel/heartbeat");

int countOf(const TestHttpServer& server, const QByteArray& method, const QString& path)
{
    int n = 0;
    for (const auto& request : server.requests())
        if (request.method == method && request.path == path)
            ++n;
    return n;
}
} // namespace

VpnTestRig::VpnTestRig()
{
    ApiClient::Settings settings;
    settings.baseUrl = api.baseUrl();
    settings.receiveTimeout = std::chrono::milliseconds(1500);
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings, ApiClient::Interceptors{}));
    VpnPermission::useController(client());
    stats = std::make_unique<DeviceStats>(std::make_unique<LinuxDeviceStatsChannel>(client()));
    provisionAnswers(session());
    api.on("POST", heartbeatPath,
           TestHttpServer::Answer::json(200, QJsonObject{{"data", QJsonObject{{"transfer", QJsonObject{{"rxBytes", 1}}}}}}));
    api.on("DELETE", tunnelPath, TestHttpServer::Answer::json(200, QJsonObject{{"data", QJsonObject{}}}));
}

VpnTestRig::~VpnTestRig()
{
    VpnPermission::useController(TunnelControllerClient());
}

TunnelControllerClient VpnTestRig::client() const
{
    return TunnelControllerClient(controller.socketPath(), requestLimit);
}

std::unique_ptr<VpnService> VpnTestRig::makeService()
{
    auto engine = std::make_unique<WireGuardEngine>(client(), QStringLiteral("app.tessaro.test"),
                                                    std::chrono::milliseconds(20));
    return std::make_unique<VpnService>(std::move(engine), services.get<TunnelApi>(), *stats, clock, timings);
}

QJsonObject VpnTestRig::session(const QString& serverId, const QString& config, const QString& endpoint)
{
    return {{"sessionId", "s-1"},
            {"protocol", "wireguard"},
            {"status", "active"},
            {"server", QJsonObject{{"id", serverId}, {"name", "Frankfurt"}, {"country", QJsonObject{{"code", "DE"}}}}},
            {"config", config},
            {"peer", QJsonObject{{"endpoint", endpoint}}},
            {"interface", QJsonObject{{"address", "10.64.0.2/32"}}}};
}

void VpnTestRig::provisionAnswers(const QJsonObject& payload)
{
    api.on("POST", tunnelPath, TestHttpServer::Answer::json(201, QJsonObject{{"data", payload}}));
}

int VpnTestRig::provisionCount() const
{
    return countOf(api, "POST", tunnelPath);
}

int VpnTestRig::releaseCount() const
{
    return countOf(api, "DELETE", tunnelPath);
}

int VpnTestRig::heartbeatCount() const
{
    return countOf(api, "POST", heartbeatPath);
}
