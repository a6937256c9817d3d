/*
 * Does all its work in the constructor: it hands events to the two blocs and keeps no reference to
 * either.
 */
#include "features/home/presentation/bloc/home_screen.h"

#include "features/home/presentation/bloc/home_bloc.h"
#include "features/servers/presentation/bloc/servers_bloc.h"

HomeScreen::HomeScreen(HomeBloc& home, ServersBloc& servers, QObject* parent) : QObject(parent)
{
    if (!servers.state().hasSelectedServer())
        servers.add(GetVpnServers{});
    home.add(StartVpnTracking{});
}
