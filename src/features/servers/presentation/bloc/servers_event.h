/*
 * Plain values queued on the bloc; those with data hold it by value, so a handler can use it after
 * a wait.
 */
#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QList>

// The events of ServersBloc.
struct GetVpnServers {};
struct DefaultServer {
    // The candidates to choose from, possibly none.
    QList<VpnServerEntity> servers;
};
struct SelectServer {
    VpnServerEntity server;
};
struct SaveConnectedServer {
    VpnServerEntity server;
};
struct GetConnectedServer {};
