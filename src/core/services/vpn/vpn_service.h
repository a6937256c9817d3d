#pragma once

#include "core/services/device/network_counters.h"
#include "core/services/vpn/tunnel_session.h"
#include "core/services/vpn/vpn_engine.h"
#include "core/services/vpn/vpn_status.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class AttemptWatch;
class Clock;
class DeviceStats;
class TunnelApi;

// Drives a connection from end to end: permission, engine, provisioning at the API,
// start and bring-up; then the session clocks (a status every tick, a heartbeat to the
// API) while the tunnel is connected, and the release at the API when it ends. Publishes
// stages (stageChanged) and statuses (statusChanged); never lets an error reach a screen
// except through connect's VpnConnectionException and interrupted().
//
// One thing at a time: a connect is refused while an attempt or a disconnect is under
// way, and a disconnect cancels the attempt in flight at its next step, so that no tunnel
// comes up after the user asked for none.
class VpnService : public QObject {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds acknowledgement{20000};
        std::chrono::milliseconds tick{1000};
        std::chrono::milliseconds heartbeat{60000};
        // From the first stage to connected: longer than the controller's own handshake
        // limit, so that its "noConnection" is what normally ends a failed bring-up.
        std::chrono::milliseconds bringUp{45000};
    };

    VpnService(std::unique_ptr<VpnEngine> engine, TunnelApi& api, DeviceStats& stats, Clock& clock, Timings timings,
               QObject* parent = nullptr);
    ~VpnService() override;

    // The application's own, held by AppServices.
    static VpnService& instance();

    bool engineReady() const { return _engineReady; }
    VpnStage currentStage() const { return _currentStage; }
    // A connect attempt or a disconnect is under way; a connect now would be refused.
    bool busy() const { return _attemptInFlight || _disconnects > 0; }
    const std::optional<TunnelSession>& activeSession() const { return _activeSession; }
    // True while a connected period publishes a status every tick and sends heartbeats.
    bool sessionClocksRunning() const { return _tickTimer.isActive() || _heartbeatTimer.isActive(); }
    VpnEngine& engine() const { return *_engine; }

    // Adopts a tunnel that is already up. Never fails.
    QCoro::Task<> initialize();
    // Completes with the session once the tunnel is connected; throws
    // VpnConnectionException with a message for the user otherwise (cancelled() when a
    // disconnect ended the attempt).
    QCoro::Task<TunnelSession> connect(std::optional<VpnServerEntity> server);
    // Cancels an attempt in flight, stops the tunnel, releases it at the API and settles
    // on the stage the controller reports afterwards. Never fails.
    QCoro::Task<> disconnect();
    QCoro::Task<bool> isConnected();
    // The current stage; while nothing is under way, first read again from the controller.
    QCoro::Task<VpnStage> refreshStage();
    // Whether quitting must stop the tunnel: any stage but disconnected, here or at the
    // controller (blocked included: quitting lifts the blocking).
    QCoro::Task<bool> hasTunnel();

signals:
    void stageChanged(VpnStage stage);
    void statusChanged(const VpnStatus& status);
    // A tunnel that was up or on its way was lost without the user's doing (the
    // controller went away); the message says so.
    void interrupted(const QString& message);

private:
    void _emitStage(VpnStage stage);
    void _onStageChanged(VpnStage stage);
    void _onControllerLost();
    // What an attempt begins from: nothing, a tunnel it replaces, or a blocking it lifts.
    enum class Origin { Nothing, TunnelUp, Blocked };
    QCoro::Task<TunnelSession> _attempt(std::optional<VpnServerEntity> server, quint64 intent, Origin origin);
    // The phases of an attempt, in order: permission, engine and a lifted blocking; the
    // tunnel from the API; the tunnel brought up. Each throws VpnConnectionException to end it.
    QCoro::Task<> _getReady(quint64 intent, Origin origin);
    QCoro::Task<TunnelSession> _provisionFor(std::optional<VpnServerEntity> server, quint64 intent, Origin origin);
    QCoro::Task<> _bringUp(TunnelSession session, quint64 intent);
    // Throws the cancellation when a disconnect or another connect overtook `intent`.
    void _throwIfCancelled(quint64 intent) const;
    QCoro::Task<> _prepareEngine();
    QCoro::Task<> _abandonAttempt();
    QCoro::Task<> _readMissedStage();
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
    // Moves with every published stage: an answer asked for before a move speaks for an
    // older state of the tunnel.
    quint64 _stageMoves = 0;
    std::optional<TunnelSession> _activeSession;
    bool _attemptInFlight = false;
    int _disconnects = 0;
    // Moves with every connect and disconnect: an attempt whose value is no longer current
    // was cancelled, and a disconnect whose value is no longer current was overtaken.
    quint64 _intent = 0;
    quint64 _attemptIntent = 0;
    QPointer<AttemptWatch> _watch;
    // The controller reported a stage that was set aside while something was under way.
    bool _stageMissed = false;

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
