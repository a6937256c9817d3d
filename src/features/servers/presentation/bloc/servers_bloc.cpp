/*
 * Runs the server events: loading the catalogue, choosing, storing and restoring a server.
 * Handlers await a use case through `guarded` and then build the next state from `state()` as it
 * is after the wait, so a slow handler doesn't bring back values that another one has changed
 * meanwhile. Selecting and storing are separate events, and a screen that wants both must add
 * both.
 */
#include "features/servers/presentation/bloc/servers_bloc.h"

#include "core/app/service_locator.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/helpers/helpers.h"
#include "core/services/analytics/telemetry_service.h"
#include "features/servers/domain/tunnel_state_probe.h"
#include "features/servers/domain/usecases/get_connected_server_usecase.h"
#include "features/servers/domain/usecases/get_recommended_server_usecase.h"
#include "features/servers/domain/usecases/get_vpn_servers_usecase.h"
#include "features/servers/domain/usecases/save_connected_server_usecase.h"

#include <algorithm>

ServersBloc::ServersBloc(QObject* parent) : Bloc(ServersState(), parent)
{
    on<GetVpnServers>(&ServersBloc::_onGetVpnServers);
    on<DefaultServer>(&ServersBloc::_onDefaultServer);
    on<SelectServer>(&ServersBloc::_onSelectServer);
    on<SaveConnectedServer>(&ServersBloc::_onSaveConnectedServer);
    on<GetConnectedServer>(&ServersBloc::_onGetConnectedServer);
    // Added last, once the handlers are registered, so that this first event finds its own.
    add(GetConnectedServer{});
}

void ServersBloc::defaultServer()
{
    // The event carries the catalogue as it is now, and a load that ends later does not change the
    // candidates. With no catalogue yet the list is empty: a stored server cannot match, and only
    // the recommendation can still give a selection.
    add(DefaultServer{state().vpnServers().value_or(QList<VpnServerEntity>())});
}

QCoro::Task<> ServersBloc::_onGetVpnServers(GetVpnServers)
{
    // The arguments of `copyWith` go by position: message, status, selected server, catalogue.
    emitState(state().copyWith({}, Status::Loading));
    const auto result = co_await guarded(this, sl.get<GetVpnServersUseCase>()(NoParams{}));
    if (result.isFailure())
        emitState(state().copyWith(result.failure().message(), Status::Error));
    else
        emitState(state().copyWith({}, Status::Success, {}, result.value()));
}

QCoro::Task<> ServersBloc::_onDefaultServer(DefaultServer event)
{
    // The user's own last choice outlives a restart while the catalogue still lists it
    // (its fresh record, with today's load); a failed read counts as no choice.
    const auto stored = co_await guarded(this, sl.get<GetConnectedServerUseCase>()(NoParams{}));
    // Two checks are needed, as a successful read may still hold no server.
    if (stored.isOk() && stored.value()) {
        const QString id = stored.value()->id();
        const auto listed = std::find_if(event.servers.cbegin(), event.servers.cend(),
                                         [&id](const VpnServerEntity& server) { return server.id() == id; });
        if (listed != event.servers.cend()) {
            emitState(state().copyWith({}, {}, *listed));
            co_return;
        }
    }
    const auto recommended = co_await guarded(this, sl.get<GetRecommendedServerUseCase>()(NoParams{}));
    // A failed recommendation counts as none; the client has reported any error status.
    if (recommended.isOk() && recommended.value()) {
        // The recommendation is not looked up in the list, so it can be selected even when the
        // catalogue is empty.
        emitState(state().copyWith({}, {}, *recommended.value()));
        co_return;
    }
    QList<VpnServerEntity> servers = event.servers;
    // `first()` below needs at least one entry; without any, the handler ends and emits nothing.
    if (servers.isEmpty())
        co_return;
    Helpers::sortServerList(servers);
    emitState(state().copyWith({}, {}, servers.first()));
}

QCoro::Task<> ServersBloc::_onSelectServer(SelectServer event)
{
    // Detached, so the selection doesn't wait for the telemetry call to finish.
    startDetached(TelemetryService::instance().track(QStringLiteral("servers.selected"),
                                                     {{QStringLiteral("serverId"), event.server.id()},
                                                      {QStringLiteral("country"), event.server.countryCode()}}),
                  lcTelemetry(), "Telemetry: could not queue 'servers.selected'");
    emitState(state().copyWith({}, {}, event.server));
    // Nothing is awaited in this handler, so this statement is what makes it a coroutine and gives
    // it a task to return.
    co_return;
}

QCoro::Task<> ServersBloc::_onSaveConnectedServer(SaveConnectedServer event)
{
    // Only stores the server and passes none to the state. LocationConnectAction therefore adds
    // SelectServer just before this event.
    const auto result = co_await guarded(this, sl.get<SaveConnectedServerUseCase>()(event.server));
    if (result.isFailure())
        emitState(state().copyWith(result.failure().message(), Status::Error));
    else
        emitState(state().copyWith({}, Status::Success));
}

QCoro::Task<> ServersBloc::_onGetConnectedServer(GetConnectedServer)
{
    // Without a tunnel nothing is emitted, not even a status, and the choice is left to
    // DefaultServer or the user.
    if (!co_await guarded(this, TunnelStateProbe::isTunnelUp()))
        co_return;
    const auto result = co_await guarded(this, sl.get<GetConnectedServerUseCase>()(NoParams{}));
    // A success may hold no server, in which case the status still becomes Success.
    if (result.isFailure())
        emitState(state().copyWith(result.failure().message(), Status::Error));
    else
        emitState(state().copyWith({}, Status::Success, result.value()));
}
