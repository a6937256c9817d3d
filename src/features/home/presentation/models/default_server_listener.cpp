/*
 * Compares each new status with the one kept from the last change, so a further change while
 * already at Success asks for nothing.
 */
#include "features/home/presentation/models/default_server_listener.h"

#include "features/servers/presentation/bloc/servers_bloc.h"

DefaultServerListener::DefaultServerListener(ServersBloc& bloc, QObject* parent)
    : QObject(parent), _bloc(bloc), _previousStatus(bloc.state().status())
{
    connect(&bloc, &StateHolder::stateChanged, this, &DefaultServerListener::_onStateChanged);
}

void DefaultServerListener::_onStateChanged()
{
    const ServersState& state = _bloc.state();
    const bool loadFinished = _previousStatus == Status::Loading && state.status() == Status::Success;
    // Updated before the add below, so a state change raised during it no longer sees Loading and
    // cannot ask twice.
    _previousStatus = state.status();
    if (loadFinished && !state.selectedServer())
        _bloc.add(DefaultServer{state.vpnServers().value_or(QList<VpnServerEntity>())});
}
