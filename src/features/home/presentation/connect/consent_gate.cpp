/*
 * Holds at most one request from request() until agree() or decline() ends it; when consent is
 * already stored the holding is skipped, and both routes connect through _connect().
 */
#include "features/home/presentation/connect/consent_gate.h"

#include "features/home/presentation/bloc/home_bloc.h"
#include "features/servers/presentation/actions/location_connect_action.h"
#include "features/servers/presentation/bloc/servers_bloc.h"

#include <utility>

ConsentGate::ConsentGate(std::function<bool()> accepted, HomeBloc& home, ServersBloc& servers,
                         LocationConnectAction& locations, QObject* parent)
    : QObject(parent), _accepted(std::move(accepted)), _home(home), _servers(servers), _locations(&locations)
{
}

bool ConsentGate::request(const Request& request)
{
    if (_accepted()) {
        _connect(request);
        return true;
    }
    // Stored before the signals, so a slot that answers at once through agree() or decline() finds
    // it.
    _pending = request;
    Q_EMIT changed();
    Q_EMIT sheetNeeded(request.origin);
    return false;
}

bool ConsentGate::connectToLocation(const VpnServerEntity& server)
{
    return request({server, Origin::LocationTap});
}

void ConsentGate::agree()
{
    if (!_pending)
        return;
    // Taken out before anything is signalled or connected, so a second agree() finds nothing and
    // cannot connect twice.
    const Request request = *std::exchange(_pending, std::nullopt);
    Q_EMIT changed();
    _connect(request);
    Q_EMIT connectedAfterAgreement(request.origin);
}

void ConsentGate::decline()
{
    if (!_pending)
        return;
    _pending.reset();
    Q_EMIT changed();
}

void ConsentGate::_connect(const Request& request)
{
    if (request.origin == Origin::LocationTap && request.server) {
        if (_locations)
            _locations->connectTo(*request.server);
        return;
    }
    // A location tap that carries no server lands here too.
    _home.add(ConnectVpn{request.server});
    if (request.server)
        _servers.saveConnectedServer(*request.server);
}
