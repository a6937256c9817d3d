#pragma once

#include "core/bloc/bloc.h"
#include "features/servers/presentation/bloc/servers_event.h"
#include "features/servers/presentation/bloc/servers_state.h"

#include <QtQml/qqmlregistration.h>

// The server locations of the screens: the catalogue, its load status, the selection and
// the last error. Chooses a default server when the user has chosen none in this run:
// the last one connected to when the catalogue still lists it, else the recommendation,
// else the least loaded. Handlers run
// concurrently; each emission applies to the state current at that moment.
class ServersBloc
    : public Bloc<ServersState, GetVpnServers, DefaultServer, SelectServer, SaveConnectedServer, GetConnectedServer> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ServersBloc is created by the application")
    Q_PROPERTY(ServersState state READ state NOTIFY stateChanged)

public:
    // Queues GetConnectedServer at once, so a running tunnel's server becomes the selection.
    explicit ServersBloc(QObject* parent = nullptr);

    // For QML.
    Q_INVOKABLE void getVpnServers() { add(GetVpnServers{}); }
    // DefaultServer over the catalogue the state holds (none: an empty list).
    Q_INVOKABLE void defaultServer();
    Q_INVOKABLE void selectServer(const VpnServerEntity& server) { add(SelectServer{server}); }
    Q_INVOKABLE void saveConnectedServer(const VpnServerEntity& server) { add(SaveConnectedServer{server}); }

private:
    QCoro::Task<> _onGetVpnServers(GetVpnServers event);
    QCoro::Task<> _onDefaultServer(DefaultServer event);
    QCoro::Task<> _onSelectServer(SelectServer event);
    QCoro::Task<> _onSaveConnectedServer(SaveConnectedServer event);
    QCoro::Task<> _onGetConnectedServer(GetConnectedServer event);
};
