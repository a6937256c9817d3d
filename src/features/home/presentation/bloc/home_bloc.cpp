#include "features/home/presentation/bloc/home_bloc.h"

#include "core/services/analytics/telemetry_service.h"
#include "core/services/vpn/vpn_connection_exception.h"
#include "core/services/vpn/vpn_service.h"
#include "core/utils/detached.h"
#include "core/utils/logging.h"

HomeBloc::HomeBloc(VpnService& service, QObject* parent) : Bloc(HomeState{}, parent), _service(service)
{
    on<StartVpnTracking>(&HomeBloc::_onStartVpnTracking);
    on<VpnConnectionStatus>(&HomeBloc::_onVpnConnectionStatus);
    on<TrackVpnStatus>(&HomeBloc::_onTrackVpnStatus);
    on<TrackVpnStage>(&HomeBloc::_onTrackVpnStage);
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
    co_return;
}

QCoro::Task<> HomeBloc::_onVpnConnectionStatus(VpnConnectionStatus)
{
    const bool up = co_await _service.isConnected();
    emitState(state().copyWith({.vpnIsConnected = up, .vpnStage = up ? VpnStage::Connected : VpnStage::Disconnected}));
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

QCoro::Task<> HomeBloc::_onConnectVpn(ConnectVpn event)
{
    _record(QStringLiteral("vpn.tunnel_requested"), _serverProperties(event.server));
    emitState(state().copyWith({.status = Status::Loading, .vpnStage = VpnStage::Preparing, .clearMessage = true}));
    try {
        co_await _service.connect(event.server);
    } catch (const VpnConnectionException& error) {
        QJsonObject properties = _serverProperties(event.server);
        if (!error.code().isEmpty())
            properties.insert(QStringLiteral("code"), error.code());
        _record(QStringLiteral("vpn.failed"), properties);
        emitState(state().copyWith({.message = error.message(),
                                    .errorCode = error.code().isEmpty() ? std::nullopt : std::optional(error.code()),
                                    .status = Status::Error,
                                    .vpnIsConnected = false,
                                    .vpnStage = VpnStage::Error}));
        co_return;
    }
    emitState(state().copyWith({.status = Status::Success}));
}

QCoro::Task<> HomeBloc::_onDisconnectVpn(DisconnectVpn)
{
    if (state().vpnStage == VpnStage::Connected)
        _record(QStringLiteral("vpn.disconnected"), _activeSessionProperties());
    emitState(state().copyWith({.vpnStage = VpnStage::Disconnecting}));
    co_await _service.disconnect();
    emitState(state().copyWith(
        {.vpnIsConnected = false, .vpnStatus = VpnStatus::idle(), .vpnStage = VpnStage::Disconnected}));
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
