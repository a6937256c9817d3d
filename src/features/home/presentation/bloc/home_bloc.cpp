#include "features/home/presentation/bloc/home_bloc.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_connection_exception.h"
#include "core/services/vpn/vpn_service.h"
#include "core/utils/logging.h"

namespace {
const QString unexpectedFailure = QStringLiteral("The VPN could not be started on this device.");
} // namespace

HomeBloc::HomeBloc(VpnService& service, QObject* parent) : Bloc(HomeState{}, parent), _service(service)
{
    on<StartVpnTracking>(&HomeBloc::_onStartVpnTracking);
    on<VpnConnectionStatus>(&HomeBloc::_onVpnConnectionStatus);
    on<TrackVpnStatus>(&HomeBloc::_onTrackVpnStatus);
    on<TrackVpnStage>(&HomeBloc::_onTrackVpnStage);
    on<TrackVpnInterruption>(&HomeBloc::_onTrackVpnInterruption);
    on<ConnectVpn>(&HomeBloc::_onConnectVpn);
    on<DisconnectVpn>(&HomeBloc::_onDisconnectVpn);
}

HomeBloc::~HomeBloc()
{
    close();
}

void HomeBloc::close()
{
    QObject::disconnect(_statusSubscription);
    QObject::disconnect(_stageSubscription);
    QObject::disconnect(_interruptionSubscription);
    Bloc::close();
}

void HomeBloc::connectVpn(const QVariant& server)
{
    if (server.canConvert<VpnServerEntity>() && !server.isNull())
        add(ConnectVpn{server.value<VpnServerEntity>()});
    else
        add(ConnectVpn{std::nullopt});
}

QCoro::Task<> HomeBloc::_onStartVpnTracking(StartVpnTracking)
{
    add(VpnConnectionStatus{});
    if (!_statusSubscription)
        _statusSubscription = QObject::connect(&_service, &VpnService::statusChanged, this,
                                               [this](const VpnStatus& status) { add(TrackVpnStatus{status}); });
    if (!_stageSubscription)
        _stageSubscription = QObject::connect(&_service, &VpnService::stageChanged, this,
                                              [this](VpnStage stage) { add(TrackVpnStage{stage}); });
    if (!_interruptionSubscription)
        _interruptionSubscription =
            QObject::connect(&_service, &VpnService::interrupted, this,
                             [this](const QString& message) { add(TrackVpnInterruption{message}); });
    co_return;
}

// The service's own stage, busy ones included: showing "disconnected" during an attempt
// would offer a second connect beside it.
QCoro::Task<> HomeBloc::_onVpnConnectionStatus(VpnConnectionStatus)
{
    const VpnStage stage = co_await guarded(this, _service.refreshStage());
    emitState(state().copyWith({.vpnIsConnected = stage == VpnStage::Connected, .vpnStage = stage}));
}

QCoro::Task<> HomeBloc::_onTrackVpnStatus(TrackVpnStatus event)
{
    emitState(state().copyWith({.vpnStatus = event.status}));
    co_return;
}

QCoro::Task<> HomeBloc::_onTrackVpnStage(TrackVpnStage event)
{
    const bool up = event.stage == VpnStage::Connected;
    if (up && state().vpnStage != VpnStage::Connected)
        _record(QStringLiteral("vpn.connected"), _activeSessionProperties());
    emitState(state().copyWith({.status = up ? Status::Success : state().status,
                                .vpnIsConnected = up,
                                .vpnStage = event.stage,
                                .clearMessage = up}));
    co_return;
}

QCoro::Task<> HomeBloc::_onTrackVpnInterruption(TrackVpnInterruption event)
{
    emitState(state().copyWith({.message = event.message,
                                .status = Status::Error,
                                .vpnIsConnected = false,
                                .vpnStage = _service.currentStage()}));
    co_return;
}

QCoro::Task<> HomeBloc::_onConnectVpn(ConnectVpn event)
{
    // The control is inert while busy; a request that comes anyway (a second click, a
    // location tap) must not start a second attempt beside the first.
    if (_service.busy()) {
        qCInfo(lcVpn) << "Home: a connection attempt or a disconnect is under way; request ignored";
        co_return;
    }
    _record(QStringLiteral("vpn.tunnel_requested"), _serverProperties(event.server));
    emitState(state().copyWith({.status = Status::Loading, .vpnStage = VpnStage::Preparing, .clearMessage = true}));
    try {
        co_await guarded(this, _service.connect(event.server));
    } catch (const VpnConnectionException& error) {
        if (error.cancelled())
            emitState(state().copyWith({.status = Status::Initial}));
        else
            _failed(event.server, error.message(), error.code());
        co_return;
    } catch (const std::exception& error) {
        qCWarning(lcVpn).noquote() << "Home: connecting failed" << error.what();
        _failed(event.server, unexpectedFailure, QString());
        co_return;
    } catch (...) {
        rethrowIfOwnerGone();
        qCWarning(lcVpn) << "Home: connecting failed";
        _failed(event.server, unexpectedFailure, QString());
        co_return;
    }
    emitState(state().copyWith({.status = Status::Success}));
}

// Every failed attempt ends here, whatever its kind: status error with a message, so the
// control is usable again and says why.
void HomeBloc::_failed(const std::optional<VpnServerEntity>& server, const QString& message, const QString& code)
{
    QJsonObject properties = _serverProperties(server);
    if (!code.isEmpty())
        properties.insert(QStringLiteral("code"), code);
    _record(QStringLiteral("vpn.failed"), properties);
    // The service ends a failed attempt at "error"; a connect or a disconnect that
    // overtook the failure has moved it on (its stages are newer than this failure), and
    // the screen shows where it is.
    const VpnStage stage = _service.currentStage() == VpnStage::Connected ? VpnStage::Error : _service.currentStage();
    emitState(state().copyWith({.message = message,
                                .errorCode = code.isEmpty() ? std::nullopt : std::optional(code),
                                .status = Status::Error,
                                .vpnIsConnected = false,
                                .vpnStage = stage}));
}

QCoro::Task<> HomeBloc::_onDisconnectVpn(DisconnectVpn)
{
    if (state().vpnStage == VpnStage::Connected)
        _record(QStringLiteral("vpn.disconnected"), _activeSessionProperties());
    emitState(state().copyWith({.vpnStage = VpnStage::Disconnecting}));
    co_await guarded(this, _service.disconnect());
    // The stage the service settled on: disconnected, unless the controller still reports
    // a tunnel it could not take down, or blocks. Its last published stage, also when
    // another connect or disconnect is under way: the stages that one published while
    // this one ended are newer than any this handler could name.
    const VpnStage stage = _service.currentStage();
    emitState(state().copyWith(
        {.vpnIsConnected = stage == VpnStage::Connected, .vpnStatus = VpnStatus::idle(), .vpnStage = stage}));
}

QJsonObject HomeBloc::_serverProperties(const std::optional<VpnServerEntity>& server)
{
    if (!server)
        return {};
    return {{QStringLiteral("serverId"), server->id()}, {QStringLiteral("country"), server->countryCode()}};
}

QJsonObject HomeBloc::_activeSessionProperties() const
{
    const auto& session = _service.activeSession();
    return _serverProperties(session ? std::optional(session->server) : std::nullopt);
}

void HomeBloc::_record(const QString& name, QJsonObject properties)
{
    startDetached(TelemetryService::instance().track(name, std::move(properties)), lcTelemetry(),
                  "Telemetry: recording failed");
}
