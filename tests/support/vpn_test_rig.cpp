/*
 * Builds a VPN test environment in which service, API and controller talk over real local
 * connections. The constructor registers an ApiClient aimed at the rig's own HTTP server, points
 * VpnPermission at the controller double and scripts the default tunnel answers; the destructor
 * resets only VpnPermission. Two shared counters follow the traffic: an interceptor moves one up
 * and down around API requests, and a channel wrapper raises the other when a statistics read
 * ends. A test scripts further answers, calls makeService() and then asks the rig how many
 * requests of a kind the server received.
 */
#include "support/vpn_test_rig.h"

#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/services/device/linux_device_stats_channel.h"
#include "core/services/vpn/tunnel_api.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/services/vpn/wireguard_engine.h"

#include <exception>

namespace {
const QString tunnelPath = QStringLiteral("/api/v1/vpn/tunnel");
const QString heartbeatPath = QStringLiteral("/api/v1/vpn/tunnel/heartbeat");

// Keeps the count of requests between their start and their outcome.
class InFlightCounter final : public ApiInterceptor {
public:
    explicit InFlightCounter(std::shared_ptr<int> count) : _count(std::move(count)) {}
    void onRequest(ApiRequest&) override { ++*_count; }
    void onResponse(const ApiRequest&, const ApiAnswer&) override { --*_count; }
    void onError(const ApiRequest&, const TransportError&) override { --*_count; }

private:
    std::shared_ptr<int> _count;
};

// Passes every read through and counts those that ended, answered or not.
class CountingStatsChannel final : public DeviceStatsChannel {
public:
    CountingStatsChannel(std::unique_ptr<DeviceStatsChannel> inner, std::shared_ptr<int> count)
        : _inner(std::move(inner)), _count(std::move(count))
    {
    }
    // After the co_await only locals are used, since `this` may no longer exist. An exception is
    // held in `error` until the count has been raised, so failed reads are counted too and the
    // caller still receives the exception.
    QCoro::Task<std::optional<QJsonObject>> invoke(QString method) override
    {
        // This channel may be gone when the read comes back; the count is not.
        const std::shared_ptr<int> count = _count;
        std::optional<QJsonObject> answer;
        std::exception_ptr error;
        try {
            answer = co_await _inner->invoke(std::move(method));
        } catch (...) {
            error = std::current_exception();
        }
        ++*count;
        if (error)
            std::rethrow_exception(error);
        co_return answer;
    }

private:
    std::unique_ptr<DeviceStatsChannel> _inner;
    std::shared_ptr<int> _count;
};

// Method and path must both match exactly, so one POST to the tunnel path and two to the heartbeat
// path give provisionCount() 1 and heartbeatCount() 2, although the second path starts with the
// first.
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
    // The server is a member and already exists here, so its address can be read.
    settings.baseUrl = api.baseUrl();
    settings.receiveTimeout = std::chrono::milliseconds(1500);
    ApiClient::Interceptors interceptors;
    interceptors.push_back(std::make_unique<InFlightCounter>(_apiRequestsInFlight));
    sl.registerSingleton<ApiClient>(std::make_shared<ApiClient>(settings, std::move(interceptors)));
    VpnPermission::useController(client());
    stats = std::make_unique<DeviceStats>(
        std::make_unique<CountingStatsChannel>(std::make_unique<LinuxDeviceStatsChannel>(client()), _statsReads));
    provisionAnswers(session());
    api.on("POST", heartbeatPath,
           TestHttpServer::Answer::json(200,
                                        QJsonObject{{"data", QJsonObject{{"transfer", QJsonObject{{"rxBytes", 1}}}}}}));
    api.on("DELETE", tunnelPath, TestHttpServer::Answer::json(200, QJsonObject{{"data", QJsonObject{}}}));
}

VpnTestRig::~VpnTestRig()
{
    // Sets a default-constructed client, not the one in force before the rig, so rigs whose
    // lifetimes overlap would disturb each other.
    VpnPermission::useController(TunnelControllerClient());
}

TunnelControllerClient VpnTestRig::client() const
{
    return TunnelControllerClient(controller.socketPath(), requestLimit);
}

std::unique_ptr<VpnService> VpnTestRig::makeService()
{
    // Each call makes a new engine with its own client, while TunnelApi, the statistics and the
    // clock come from the rig.
    auto engine =
        std::make_unique<WireGuardEngine>(client(), QStringLiteral("app.tessaro.test"), std::chrono::milliseconds(20));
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
