#pragma once

#include "core/services/device/network_counters.h"
#include "core/services/vpn/tunnel_session.h"
#include "core/services/vpn/vpn_engine.h"
#include "core/services/vpn/vpn_status.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class DeviceStats;
class TunnelApi;

// Drives a connection from end to end: permission, engine, provisioning at the API,
// start and acknowledgement; then the session clocks (a status every tick, a heartbeat
// to the API) while the tunnel is up, and the release at the API when it ends. Publishes
// stages (stageChanged) and statuses (statusChanged); never lets an error reach a screen
// except through connect's VpnConnectionException.
class VpnService : public QObject {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds acknowledgement{20000};
        std::chrono::milliseconds tick{1000};
        std::chrono::milliseconds heartbeat{60000};
    };

    VpnService(std::unique_ptr<VpnEngine> engine, TunnelApi& api, DeviceStats& stats, Clock& clock, Timings timings,
               QObject* parent = nullptr);
    ~VpnService() override;

    // The application's own, held by AppServices.
    static VpnService& instance();

    bool engineReady() const { return _engineReady; }
    VpnStage currentStage() const { return _currentStage; }
    const std::optional<TunnelSession>& activeSession() const { return _activeSession; }
    // True while a connected period publishes a status every tick and sends heartbeats.
    bool sessionClocksRunning() const { return _tickTimer.isActive() || _heartbeatTimer.isActive(); }
    VpnEngine& engine() const { return *_engine; }

    // Adopts a tunnel that is already up. Never fails.
    QCoro::Task<> initialize();
    // Completes with the session once the system acknowledged the tunnel; throws
    // VpnConnectionException with a message for the user otherwise.
    QCoro::Task<TunnelSession> connect(std::optional<VpnServerEntity> server);
    // Stops the tunnel and releases it at the API. Never fails.
    QCoro::Task<> disconnect();
    QCoro::Task<bool> isConnected();

signals:
    void stageChanged(VpnStage stage);
    void statusChanged(const VpnStatus& status);

private:
    void _emitStage(VpnStage stage);
    void _onStageChanged(VpnStage stage);
    QCoro::Task<> _prepareEngine();
    QCoro::Task<> _abandonAttempt();
    QCoro::Task<> _releaseTunnel();
    QCoro::Task<TunnelSession> _provision(std::optional<VpnServerEntity> server);

    void _startSessionClocks();
    void _stopSessionClocks();
    void _resetFigures();
    QCoro::Task<> _tick();
    void _measureRate(const NetworkCounters& counters);
    void _emitStatus();
    QCoro::Task<> _sendHeartbeat();

    std::unique_ptr<VpnEngine> _engine;
    TunnelApi& _api;
    DeviceStats& _stats;
    Clock& _clock;
    Timings _timings;

    bool _engineReady = false;
    VpnStage _currentStage = VpnStage::Disconnected;
    std::optional<TunnelSession> _activeSession;

    std::optional<QDateTime> _sessionStartedAt;
    // Tells the ticks of one connected period from those of the next.
    quint64 _period = 0;
    std::optional<NetworkCounters> _baseline;
    std::optional<NetworkCounters> _totals;
    std::optional<NetworkCounters> _lastSample;
    std::optional<QDateTime> _lastSampleAt;
    std::optional<qint64> _rxRate;
    std::optional<qint64> _txRate;
    QTimer _tickTimer;
    QTimer _heartbeatTimer;
};
