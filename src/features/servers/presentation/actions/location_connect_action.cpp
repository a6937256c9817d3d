#include "features/servers/presentation/actions/location_connect_action.h"

#include "features/home/presentation/bloc/home_bloc.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "tessaro/clock.h"

#include <algorithm>
#include <utility>

LocationConnectAction::LocationConnectAction(ServersBloc& servers, HomeBloc& home, const Clock& clock, Timings timings,
                                             QObject* parent)
    : QObject(parent), _servers(servers), _home(home), _clock(clock), _timings(timings)
{
    _wake.setSingleShot(true);
    connect(&_wake, &QTimer::timeout, this, &LocationConnectAction::_connectWhenReady);
    // The end of a disconnect is the other moment a pending reconnect may go out; a stage
    // that is not busy is not enough, since the tunnel may report one while it goes down.
    connect(&home, &StateHolder::stateChanged, this, &LocationConnectAction::_connectWhenReady);
    connect(&home, &StateHolder::handlersIdle, this, &LocationConnectAction::_connectWhenReady);
}

void LocationConnectAction::connectTo(const VpnServerEntity& server)
{
    _servers.add(SelectServer{server});
    _servers.add(SaveConnectedServer{server});
    // A reconnect already pending has its disconnect under way or done; the newer tap only
    // takes its place.
    const bool disconnectSent = _pending.has_value();
    _pending = server;
    _tappedAt = _clock.now();
    if (!disconnectSent)
        _home.add(DisconnectVpn{});
    _connectWhenReady();
}

void LocationConnectAction::_connectWhenReady()
{
    if (!_pending)
        return;
    const auto& stage = _home.state().vpnStage;
    if (_home.pendingHandlers() > 0 || (stage && isBusy(*stage)))
        return;
    const qint64 remaining = _timings.delay.count() - _tappedAt.msecsTo(_clock.now());
    if (remaining > 0) {
        _wake.start(int(std::min<qint64>(remaining, _timings.recheck.count())));
        return;
    }
    _wake.stop();
    const VpnServerEntity server = *std::exchange(_pending, std::nullopt);
    _home.add(ConnectVpn{server});
}
