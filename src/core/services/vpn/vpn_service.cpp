#include "core/services/vpn/vpn_service.h"

#include "core/app/app_services.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/error/failure.h"
#include "core/services/device/device_stats.h"
#include "core/services/vpn/attempt_watch.h"
#include "core/services/vpn/local_network_setting.h"
#include "core/services/vpn/tunnel_api.h"
#include "core/services/vpn/vpn_connection_exception.h"
#include "core/services/vpn/vpn_permission.h"
#include "core/utils/logging.h"
#include "tessaro/clock.h"

#include <QCoroSignal>

#include <cmath>
#include <exception>

namespace {
const QString couldNotStart = QStringLiteral("The VPN could not be started on this device.");
const QString alreadyUnderWay = QStringLiteral("A connection attempt is already under way.");
const QString didNotComeUp = QStringLiteral("The tunnel did not come up. Please try again.");
const QString controllerLost = QStringLiteral("The tunnel service stopped responding.");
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
    QObject::connect(_engine.get(), &VpnEngine::controllerLost, this, &VpnService::_onControllerLost);
    // A stage read again after the controller's return speaks for the time before an
    // attempt or a disconnect that began meanwhile; those follow the events themselves.
    QObject::connect(_engine.get(), &VpnEngine::stageRead, this, [this](VpnStage stage) {
        if (busy())
            _stageMissed = true;
        else
            _onStageChanged(stage);
    });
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

// The clocks belong to the connected stage alone: whatever moves the service away from
// it (the controller, a failed stop, a lost controller, a new attempt) stops them.
void VpnService::_emitStage(VpnStage stage)
{
    _currentStage = stage;
    ++_stageMoves;
    Q_EMIT stageChanged(stage);
    if (stage != VpnStage::Connected && sessionClocksRunning())
        _stopSessionClocks();
}

void VpnService::_onStageChanged(VpnStage stage)
{
    // During an attempt, before its start, the stages are those of the tunnel it replaces
    // or of the blocking it lifts: the attempt's own stage stays on show.
    if (_attemptInFlight && _attemptIntent == _intent && !_watch) {
        _stageMissed = true;
        return;
    }
    // Reports of a tunnel's way down after a failed attempt stopped it concern nobody any
    // more: the failure stays on show.
    const bool goingDown = stage == VpnStage::Disconnecting || stage == VpnStage::Disconnected;
    const bool failureStands = _currentStage == VpnStage::Error || _currentStage == VpnStage::Denied;
    if (stage != _currentStage && !(goingDown && failureStands)) {
        _emitStage(stage);
        if (stage == VpnStage::Connected)
            _startSessionClocks();
    }
    // A tunnel that ended by itself is released here; attempts and disconnects release
    // their own.
    if (!isBusy(stage) && stage != VpnStage::Connected && _activeSession && !busy()) {
        qCInfo(lcVpn) << "VPN: the tunnel went down; releasing it at the panel";
        startDetached(_releaseTunnel(), lcVpn(), "VPN: releasing the panel session failed");
    }
}

void VpnService::_onControllerLost()
{
    qCWarning(lcVpn) << "VPN: lost contact with the tunnel controller";
    if (_watch) {
        _watch->end(AttemptWatch::Outcome::ControllerLost);
        return;
    }
    // An attempt or a disconnect under way fails or settles by itself: its requests to the
    // missing controller end at once.
    if (busy() || _currentStage == VpnStage::Disconnected || _currentStage == VpnStage::Error
        || _currentStage == VpnStage::Denied)
        return;
    // Nothing can be known of the tunnel until the controller is back and asked again;
    // until then the user sees it down and may act on that.
    _emitStage(VpnStage::Disconnected);
    Q_EMIT interrupted(controllerLost);
}

QCoro::Task<> VpnService::_prepareEngine()
{
    if (_engineReady)
        co_return;
    co_await guarded(this, _engine->initialize());
    _engineReady = true;
}

QCoro::Task<> VpnService::initialize()
{
    if (!co_await VpnPermission::granted())
        co_return;
    try {
        co_await guarded(this, _prepareEngine());
        _onStageChanged(co_await guarded(this, _engine->stage()));
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: engine initialization failed" << error.what();
    }
}

QCoro::Task<TunnelSession> VpnService::connect(std::optional<VpnServerEntity> server)
{
    if (busy()) {
        qCWarning(lcVpn) << "VPN: a connection attempt or a disconnect is under way; connect refused";
        throw VpnConnectionException(alreadyUnderWay);
    }
    const Origin origin = _currentStage == VpnStage::Blocked                              ? Origin::Blocked
        : _activeSession || _currentStage == VpnStage::Connected || isBusy(_currentStage) ? Origin::TunnelUp
                                                                                          : Origin::Nothing;
    _attemptInFlight = true;
    const quint64 intent = ++_intent;
    _attemptIntent = intent;
    std::optional<TunnelSession> session;
    std::exception_ptr failure;
    bool unexpected = false;
    try {
        session = co_await guarded(this, _attempt(std::move(server), intent, origin));
    } catch (const VpnConnectionException&) {
        failure = std::current_exception();
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: connection attempt failed" << error.what();
        unexpected = true;
    } catch (...) {
        rethrowIfOwnerGone();
        qCWarning(lcVpn) << "VPN: connection attempt failed";
        unexpected = true;
    }
    if (unexpected) {
        // Whatever went wrong, the attempt ends as a failure the user sees, and a tunnel
        // obtained for it is not left behind.
        if (_intent == intent && _activeSession)
            co_await guarded(this, _abandonAttempt());
        else if (_intent == intent)
            _emitStage(VpnStage::Error);
        failure = std::make_exception_ptr(VpnConnectionException(couldNotStart));
    }
    _attemptInFlight = false;
    co_await guarded(this, _readMissedStage());
    if (failure)
        std::rethrow_exception(failure);
    co_return *session;
}

// A stage the controller reported while an attempt or a disconnect was under way may say
// what the user must see once it is over (above all, that traffic is blocked): the
// controller is asked again before the operation ends.
QCoro::Task<> VpnService::_readMissedStage()
{
    if (!_stageMissed || busy())
        co_return;
    _stageMissed = false;
    const VpnStage stage = co_await guarded(this, _engine->stage());
    if (!busy())
        _onStageChanged(stage);
}

QCoro::Task<TunnelSession> VpnService::_attempt(std::optional<VpnServerEntity> server, quint64 intent, Origin origin)
{
    co_await guarded(this, _getReady(intent, origin));
    _emitStage(VpnStage::Preparing);
    const TunnelSession session = co_await guarded(this, _provisionFor(std::move(server), intent, origin));
    _activeSession = session;
    co_await guarded(this, _bringUp(session, intent));
    co_return session;
}

void VpnService::_throwIfCancelled(quint64 intent) const
{
    if (_intent != intent)
        throw VpnConnectionException::cancellation();
}

QCoro::Task<> VpnService::_getReady(quint64 intent, Origin origin)
{
    _emitStage(VpnStage::WaitingConnection);
    if (!co_await guarded(this, VpnPermission::request())) {
        _throwIfCancelled(intent);
        _emitStage(VpnStage::Denied);
        throw VpnConnectionException(VpnPermission::refusalText());
    }
    _throwIfCancelled(intent);

    bool prepared = true;
    try {
        co_await guarded(this, _prepareEngine());
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: engine initialization failed" << error.what();
        prepared = false;
    }
    _throwIfCancelled(intent);
    if (!prepared) {
        _emitStage(VpnStage::Error);
        throw VpnConnectionException(couldNotStart);
    }
    // A tunnel that is up (another location) is not taken down: the new one is provisioned
    // while the old still carries the traffic, and the controller swaps them under one
    // blocking, so nothing leaves outside between the two. The API keeps one tunnel per
    // device, so the new one replaces the old there too. A machine blocked without a
    // tunnel is unblocked first, since the API lies outside it.
    if (origin == Origin::Blocked) {
        qCInfo(lcVpn) << "VPN: lifting the blocking before connecting again";
        co_await guarded(this, _engine->disconnect());
        _throwIfCancelled(intent);
        if (_activeSession)
            co_await guarded(this, _releaseTunnel());
        _throwIfCancelled(intent);
    }
}

QCoro::Task<TunnelSession> VpnService::_provisionFor(std::optional<VpnServerEntity> server, quint64 intent,
                                                     Origin origin)
{
    std::optional<TunnelSession> provisioned;
    std::exception_ptr provisioningFailure;
    try {
        provisioned = co_await guarded(this, _provision(std::move(server)));
    } catch (const VpnConnectionException&) {
        provisioningFailure = std::current_exception();
    }
    // A failure that comes after the user disconnected is no news to them.
    if (provisioningFailure)
        _throwIfCancelled(intent);
    const bool unusable = provisioned && !provisioned->isUsable() && _intent == intent;
    if (provisioningFailure || unusable) {
        _emitStage(VpnStage::Error);
        // The tunnel it was to replace is not left running behind a failure on show.
        if (origin == Origin::TunnelUp)
            co_await guarded(this, _engine->disconnect());
        if (provisioningFailure)
            std::rethrow_exception(provisioningFailure);
        // The API answered with success, so it may hold a tunnel all the same.
        co_await _releaseTunnel();
        throw VpnConnectionException(unusableConfig, QStringLiteral("PROVISIONING_FAILED"));
    }
    if (_intent != intent) {
        // The user disconnected while the API was provisioning: the tunnel is not wanted.
        qCInfo(lcVpn) << "VPN: attempt cancelled; releasing the tunnel provisioned for it";
        co_await _releaseTunnel();
        throw VpnConnectionException::cancellation();
    }
    co_return *provisioned;
}

QCoro::Task<> VpnService::_bringUp(TunnelSession session, quint64 intent)
{
    auto watch =
        std::make_unique<AttemptWatch>(this, &VpnService::stageChanged, _timings.acknowledgement, _timings.bringUp);
    _watch = watch.get();
    bool started = true;
    try {
        co_await guarded(this, _engine->connect(session.config, session.endpoint, LocalNetworkSetting::allowed()));
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "VPN: engine refused to start" << error.what();
        started = false;
    }
    if (_intent != intent) {
        // A stop sent while the start request was under way may have reached the
        // controller before it: stop again.
        if (started)
            co_await _engine->disconnect();
        throw VpnConnectionException::cancellation();
    }
    if (!started) {
        watch.reset();
        co_await _abandonAttempt();
        throw VpnConnectionException(couldNotStart);
    }

    if (!watch->isDone())
        co_await guarded(this, qCoro(watch.get(), &AttemptWatch::finished));
    _throwIfCancelled(intent);
    const AttemptWatch::Outcome outcome = watch->outcome();
    const std::optional<VpnStage> stage = watch->stage();
    watch.reset();
    switch (outcome) {
    case AttemptWatch::Outcome::Settled:
        if (stage == VpnStage::Connected)
            co_return;
        if (stage == VpnStage::Denied) {
            co_await _abandonAttempt();
            throw VpnConnectionException(VpnPermission::refusalText());
        }
        qCWarning(lcVpn) << "VPN: the tunnel went down before it came up";
        break;
    case AttemptWatch::Outcome::NotAcknowledged:
        qCWarning(lcVpn) << "VPN: the OS never acknowledged the tunnel";
        co_await _abandonAttempt();
        throw VpnConnectionException(neverAcknowledged);
    case AttemptWatch::Outcome::ControllerLost:
        co_await _abandonAttempt();
        throw VpnConnectionException(controllerLost);
    case AttemptWatch::Outcome::NeverCameUp: qCWarning(lcVpn) << "VPN: the tunnel never came up"; break;
    case AttemptWatch::Outcome::Cancelled:
    case AttemptWatch::Outcome::Pending: throw VpnConnectionException::cancellation();
    }
    co_await _abandonAttempt();
    throw VpnConnectionException(didNotComeUp);
}

QCoro::Task<TunnelSession> VpnService::_provision(std::optional<VpnServerEntity> server)
{
    try {
        co_return co_await _api.provision(server ? std::optional<QString>(server->id()) : std::nullopt);
    } catch (const Failure& failure) {
        qCWarning(lcVpn).noquote() << "VPN: provisioning failed" << failure.describe();
        if (failure.isApi())
            throw VpnConnectionException(explain(failure), failure.code());
        throw VpnConnectionException(failure.message());
    } catch (const std::exception& error) {
        // An answer that cannot be read (a broken server record) would otherwise leave the
        // stage at "preparing" for good, and the connect control disabled with it.
        qCWarning(lcVpn).noquote() << "VPN: provisioning answer unreadable" << error.what();
    }
    // Only a successful answer reaches the reader: the API holds a tunnel for it.
    co_await _releaseTunnel();
    throw VpnConnectionException(unusableConfig, QStringLiteral("PROVISIONING_FAILED"));
}

QCoro::Task<> VpnService::_abandonAttempt()
{
    _emitStage(VpnStage::Error);
    co_await guarded(this, _engine->disconnect());
    startDetached(_releaseTunnel(), lcVpn(), "VPN: releasing the panel session failed");
}

QCoro::Task<> VpnService::disconnect()
{
    const quint64 intent = ++_intent;
    if (_watch)
        _watch->end(AttemptWatch::Outcome::Cancelled);
    ++_disconnects;
    if (_currentStage != VpnStage::Disconnected)
        _emitStage(VpnStage::Disconnecting);
    const bool stopped = co_await guarded(this, _engine->disconnect());
    co_await guarded(this, _releaseTunnel());
    // A confirmed stop means the tunnel is down. Otherwise the controller's word on it;
    // no answer (a controller that went away) reads as disconnected, so the stage never
    // stays on a tunnel that is gone.
    const VpnStage after = stopped ? VpnStage::Disconnected : co_await guarded(this, _engine->stage());
    --_disconnects;
    // Unless a newer connect or disconnect has taken over; a cancelled attempt still
    // winding down publishes nothing more.
    if (_intent == intent)
        _onStageChanged(after);
    co_await guarded(this, _readMissedStage());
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

// The service's own stage, busy ones included, unless the controller disagrees about a
// tunnel being up (one that came up before this run, or went down unseen): then the
// controller's word. A tunnel found up is not published: it is no fresh connection.
QCoro::Task<VpnStage> VpnService::refreshStage()
{
    if (busy() || isBusy(_currentStage))
        co_return _currentStage;
    const quint64 intent = _intent;
    const quint64 moves = _stageMoves;
    const VpnStage queried = co_await guarded(this, _engine->stage());
    // Up, blocked, or neither.
    const auto holding = [](VpnStage stage) {
        return stage == VpnStage::Connected || stage == VpnStage::Blocked ? stage : VpnStage::Disconnected;
    };
    // A connect, a disconnect or a published stage while the question was out (a quit's
    // stop that lifted the blocking, say) makes the answer older than the service's stage.
    const bool overtaken = _intent != intent || _stageMoves != moves;
    if (busy() || overtaken || holding(queried) == holding(_currentStage))
        co_return _currentStage;
    // A machine found cut off is the service's own stage from now on, so that what
    // depends on it (the stop at quit, the release at the API) knows.
    if (queried == VpnStage::Blocked) {
        _onStageChanged(queried);
        co_return _currentStage;
    }
    co_return queried;
}

QCoro::Task<bool> VpnService::hasTunnel()
{
    // A session still held (its tunnel lost with the controller) is released by the stop.
    if (_currentStage != VpnStage::Disconnected || _activeSession)
        co_return true;
    co_return co_await _engine->stage() != VpnStage::Disconnected;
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
    const std::optional<NetworkCounters> counters = co_await guarded(this, _stats.readNetwork());
    // A tick that ends after its period did publishes nothing.
    if (!_sessionStartedAt || period != _period)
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
