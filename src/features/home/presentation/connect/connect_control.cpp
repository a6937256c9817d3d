#include "features/home/presentation/connect/connect_control.h"

#include "core/helpers/toast_notifications.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "features/home/presentation/connect/consent_gate.h"
#include "features/servers/presentation/bloc/servers_bloc.h"

ConnectControl::ConnectControl(HomeBloc& home, ServersBloc& servers, ConsentGate& gate, QObject* parent)
    : QObject(parent), _home(home), _servers(servers), _gate(gate), _seen(home.state())
{
    connect(&_home, &HomeBloc::stateChanged, this, &ConnectControl::_follow);
    connect(&_gate, &ConsentGate::changed, this, &ConnectControl::changed);
}

bool ConnectControl::awaitingConsent() const
{
    return _gate.awaitingAnswer();
}

bool ConnectControl::connected() const
{
    return _home.state().vpnStage == VpnStage::Connected;
}

bool ConnectControl::busy() const
{
    const auto& stage = _home.state().vpnStage;
    return stage && isBusy(*stage);
}

bool ConnectControl::blocked() const
{
    return _home.state().vpnStage == VpnStage::Blocked;
}

void ConnectControl::turnOffBlocking()
{
    if (blocked())
        _home.add(DisconnectVpn{});
}

void ConnectControl::tap()
{
    if (busy())
        return;
    if (connected()) {
        _home.add(DisconnectVpn{});
        return;
    }
    // The location is the one chosen at the press, even if the selection moves while the
    // sheet is open.
    _gate.request({_servers.state().selectedServer(), ConsentGate::Origin::ConnectButton});
}

void ConnectControl::_follow()
{
    const HomeState next = _home.state();
    if (const auto message = next.failureNotice(_seen))
        ToastNotifications::showErrorToast(*message, errorTitle);
    // What the control shows follows the stage alone; the status of every tick changes
    // nothing here.
    const bool stageMoved = next.vpnStage != _seen.vpnStage;
    _seen = next;
    if (stageMoved)
        Q_EMIT changed();
}
