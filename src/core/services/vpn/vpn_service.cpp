#include "core/services/vpn/vpn_service.h"

#include "config/app_services.h"
#include "core/error/failure.h"
#include "core/services/device/device_stats.h"
#include "core/services/vpn/stage_waiter.h"
#include "core/services/vpn/tunnel_api.h"
#include "core/services/vpn/vpn_connection_exception.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/utils/clock.h"
#include "core/utils/detached.h"
#include "core/utils/logging.h"

#include <QCoroSignal>
#include <QPointer>

#include <cmath>
#include <exception>

namespace {
// The tunnel controller refuses users outside its group; the person can fix that.
const QString permissionRefused = QStringLiteral(
    "Permission to configure a VPN was refused. Add yourself to the tessaro group "
    "(sudo usermod -aG tessaro $USER) and sign in to your computer again.");
const QString couldNotStart = QStringLiteral("The VPN could not be started on this device.");
const QString unusableConfig = QStringLiteral("The panel did not return a usable tunnel configuration.");
const QString neverAcknowledged = QStringLiteral(
    "The system did not start the VPN. On iOS and macOS this means the app's Network Extension is missing or its "
    "signing profile does not carry the Network Extensions capability.");

QString explain(const Failure& failure)
{
    if (failure.code() == QLatin1String("NO_SERVER_AVAILABLE"))
        return QStringLiteral("No server is available right now. Try another location.");
    if (failure.code() == QLatin1String("PROVISIONING_FAILED"))
        return QStringLiteral("The tunnel couldn't be set up. Please try again.");
    return failure.message();
}

// Bytes per second, rounded half away from zero.
qint64 rate(qint64 bytes, qint64 ms)
{
    return static_cast<qint64>(std::llround(static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms)));
}
} // namespace

VpnService::VpnService(std::unique_ptr<VpnEngine> engine, TunnelApi& api, DeviceStats& stats, Clock& clock,
                       Timings timings, QObject* parent)
    : QObject(parent), _engine(std::move(engine)), _api(api), _stats(stats), _clock(clock), _timings(timings)
{
    QObject::connect(_engine.get(), &VpnEngine::stageChanged, this, &VpnService::_onStageChanged);
    _tickTimer.setInterval(_timings.tick);
    _heartbeatTimer.setInterval(_timings.heartbeat);
    QObject::connect(&_tickTimer, &QTimer::timeout, this,
                     [this] { startDetached(_tick(), lcVpn(), "VPN: status tick failed"); });
    QObject::connect(&_heartbeatTimer, &QTimer::timeout, this,
                     [this] { startDetached(_sendHeartbeat(), lcVpn(), "VPN: heartbeat failed"); });
}

VpnService::~VpnService() = default;

VpnService& VpnService::instance()
{
    return AppServices::current().get<VpnService>();
}

void VpnService::_emitStage(VpnStage stage)
{
    _currentStage = stage;
    Q_EMIT stageChanged(stage);
}

void VpnService::_onStageChanged(VpnStage stage)
{
    if (stage == _currentStage)
        return;
    _emitStage(stage);
    if (stage == VpnStage::Connected)
        _startSessionClocks();
    else if (stage == VpnStage::Disconnected || stage == VpnStage::Denied || stage == VpnStage::Error)
        _stopSessionClocks();
}

QCoro::Task<> VpnService::_prepareEngine()
{
    if (_engineReady)
        co_return;
    co_await _engine->initialize();
    _engineReady = true;
}

QCoro::Task<> VpnService::initialize()
{
    if (!co_await VpnPermission::granted())
        co_return;
    try {
        co_await _prepareEngine();
        _onStageChanged(co_await _engine->stage());
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: engine initialization failed" << error.what();
    }
}

QCoro::Task<TunnelSession> VpnService::connect(std::optional<VpnServerEntity> server)
{
    _emitStage(VpnStage::WaitingConnection);
    if (!co_await VpnPermission::request()) {
        _emitStage(VpnStage::Denied);
        throw VpnConnectionException(permissionRefused);
    }

    try {
        co_await _prepareEngine();
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: engine initialization failed" << error.what();
        _emitStage(VpnStage::Error);
        throw VpnConnectionException(couldNotStart);
    }
    _emitStage(VpnStage::Preparing);

    const TunnelSession session = co_await _provision(std::move(server));
    if (!session.isUsable()) {
        _emitStage(VpnStage::Error);
        throw VpnConnectionException(unusableConfig, QStringLiteral("PROVISIONING_FAILED"));
    }
    _activeSession = session;

    // Armed before the start request: the controller may report its first stage before
    // it answers that request.
    auto acknowledgement = std::make_unique<StageWaiter>(this, &VpnService::stageChanged, VpnStage::Preparing,
                                                         _timings.acknowledgement);
    bool started = true;
    try {
        co_await _engine->connect(session.config, session.endpoint);
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: engine refused to start" << error.what();
        started = false;
    }
    if (!started) {
        // From here on the outcome of the wait does not matter.
        acknowledgement.reset();
        co_await _abandonAttempt();
        throw VpnConnectionException(couldNotStart);
    }

    if (!acknowledgement->isDone())
        co_await qCoro(acknowledgement.get(), &StageWaiter::finished);
    const std::optional<VpnStage> first = acknowledgement->stage();
    acknowledgement.reset();
    if (!first) {
        qCWarning(lcVpn) << "VPN: the OS never acknowledged the tunnel";
        co_await _abandonAttempt();
        throw VpnConnectionException(neverAcknowledged);
    }
    if (*first == VpnStage::Denied) {
        co_await _abandonAttempt();
        throw VpnConnectionException(permissionRefused);
    }
    co_return session;
}

QCoro::Task<TunnelSession> VpnService::_provision(std::optional<VpnServerEntity> server)
{
    try {
        co_return co_await _api.provision(server ? std::optional<QString>(server->id()) : std::nullopt);
    } catch (const Failure& failure) {
        qCWarning(lcVpn).noquote() << "VPN: provisioning failed" << failure.describe();
        _emitStage(VpnStage::Error);
        if (failure.isApi())
            throw VpnConnectionException(explain(failure), failure.code());
        throw VpnConnectionException(failure.message());
    } catch (const std::exception& error) {
        // An answer that cannot be read (a broken server record) would otherwise leave the
        // stage at "preparing" for good, and the connect control disabled with it.
        qCWarning(lcVpn).noquote() << "VPN: provisioning answer unreadable" << error.what();
        _emitStage(VpnStage::Error);
        throw VpnConnectionException(unusableConfig, QStringLiteral("PROVISIONING_FAILED"));
    }
}

QCoro::Task<> VpnService::_abandonAttempt()
{
    _emitStage(VpnStage::Error);
    QPointer<VpnService> self(this);
    co_await _engine->disconnect();
    if (self)
        startDetached(_releaseTunnel(), lcVpn(), "VPN: releasing the panel session failed");
}

QCoro::Task<> VpnService::disconnect()
{
    QPointer<VpnService> self(this);
    co_await _engine->disconnect();
    if (self)
        co_await _releaseTunnel();
}

QCoro::Task<> VpnService::_releaseTunnel()
{
    _activeSession.reset();
    try {
        co_await _api.disconnect();
    } catch (const Failure& failure) {
        qCWarning(lcVpn).noquote() << "VPN: releasing the panel session failed" << failure.describe();
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: releasing the panel session failed" << error.what();
    }
}

QCoro::Task<bool> VpnService::isConnected()
{
    return _engine->isConnected();
}

void VpnService::_startSessionClocks()
{
    _sessionStartedAt = _clock.now();
    ++_period;
    _tickTimer.stop();
    _heartbeatTimer.stop();
    _resetFigures();
    _tickTimer.start();
    _heartbeatTimer.start();
    _emitStatus();
    startDetached(_tick(), lcVpn(), "VPN: status tick failed");
    startDetached(_sendHeartbeat(), lcVpn(), "VPN: heartbeat failed");
}

void VpnService::_stopSessionClocks()
{
    _tickTimer.stop();
    _heartbeatTimer.stop();
    _sessionStartedAt.reset();
    ++_period;
    _resetFigures();
    Q_EMIT statusChanged(VpnStatus::idle());
}

void VpnService::_resetFigures()
{
    _baseline.reset();
    _totals.reset();
    _lastSample.reset();
    _lastSampleAt.reset();
    _rxRate.reset();
    _txRate.reset();
}

QCoro::Task<> VpnService::_tick()
{
    if (!_sessionStartedAt)
        co_return;
    const quint64 period = _period;
    QPointer<VpnService> self(this);
    const std::optional<NetworkCounters> counters = co_await _stats.readNetwork();
    // A tick that ends after its period did publishes nothing.
    if (!self || !_sessionStartedAt || period != _period)
        co_return;
    if (counters) {
        if (!_baseline)
            _baseline = *counters;
        _totals = counters->since(*_baseline);
        _measureRate(*counters);
    }
    _emitStatus();
}

void VpnService::_measureRate(const NetworkCounters& counters)
{
    const QDateTime now = _clock.now();
    const std::optional<NetworkCounters> previous = _lastSample;
    const std::optional<QDateTime> previousAt = _lastSampleAt;
    _lastSample = counters;
    _lastSampleAt = now;
    if (!previous || !previousAt)
        return;
    const qint64 ms = previousAt->msecsTo(now);
    if (ms <= 0)
        return;
    const NetworkCounters delta = counters.since(*previous);
    _rxRate = rate(delta.rxBytes, ms);
    _txRate = rate(delta.txBytes, ms);
}

void VpnService::_emitStatus()
{
    if (!_sessionStartedAt)
        return;
    const auto rx = _totals ? std::optional<qint64>(_totals->rxBytes) : std::nullopt;
    const auto tx = _totals ? std::optional<qint64>(_totals->txBytes) : std::nullopt;
    Q_EMIT statusChanged(VpnStatus::since(_sessionStartedAt, rx, _rxRate, tx, _txRate, _clock.now()));
}

QCoro::Task<> VpnService::_sendHeartbeat()
{
    try {
        co_await _api.heartbeat();
    } catch (const Failure& failure) {
        qCWarning(lcVpn).noquote() << "VPN: heartbeat failed" << failure.describe();
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: heartbeat failed" << error.what();
    }
}
