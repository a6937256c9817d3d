#pragma once

#include "core/app/app_services.h"
#include "core/services/device/device_stats.h"
#include "core/services/vpn/tunnel_controller_client.h"
#include "core/services/vpn/vpn_service.h"
#include "support/fake_tunnel_controller.h"
#include "support/test_http_server.h"
#include "tessaro/clock.h"

#include <QJsonObject>

#include <chrono>
#include <memory>

// Everything a VPN service needs, real and local: the application's services of their own,
// a controller double on a local socket, an API on a local HTTP server (registered as the
// process's ApiClient), device statistics over that controller, and a hand-moved clock.
// The API answers a usable tunnel, heartbeats and releases until a test scripts otherwise.
// The rig also counts what the client has finished with (API requests, counter reads), so
// that a test can wait for the moment something unwanted would happen instead of for a
// stretch of time.
class VpnTestRig {
public:
    static constexpr std::chrono::milliseconds requestLimit{400};

    VpnTestRig();
    ~VpnTestRig();

    AppServices services;
    FakeTunnelController controller;
    TestHttpServer api;
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<DeviceStats> stats;
    // Short limits for tests; the clocks' periods are long unless a test shortens them.
    VpnService::Timings timings{std::chrono::milliseconds(300), std::chrono::hours(1), std::chrono::hours(1),
                                std::chrono::milliseconds(1500)};

    TunnelControllerClient client() const;
    std::unique_ptr<VpnService> makeService();

    // A provisioning payload: `server` record, `config` and `peer.endpoint`.
    static QJsonObject session(const QString& serverId = QStringLiteral("de-fra-1"),
                               const QString& config = QStringLiteral("[Interface]\nPrivateKey = cHJpdmF0ZQ==\n"),
                               const QString& endpoint = QStringLiteral("198.51.100.7:51820"));
    // Answers provisioning with `payload` wrapped in the envelope.
    void provisionAnswers(const QJsonObject& payload);
    int provisionCount() const;
    int releaseCount() const;
    int heartbeatCount() const;
    // API requests the client has sent and not yet seen answered or failed.
    int apiRequestsInFlight() const { return *_apiRequestsInFlight; }
    // Device statistics reads whose answer (or failure) reached the client.
    int statsReads() const { return *_statsReads; }

private:
    // Shared with what updates them: the registered ApiClient stays after the rig, and a
    // read still under way when a test ends comes back after it.
    std::shared_ptr<int> _apiRequestsInFlight = std::make_shared<int>(0);
    std::shared_ptr<int> _statsReads = std::make_shared<int>(0);
};
