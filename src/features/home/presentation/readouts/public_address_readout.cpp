/*
 * Joins the tunnel's stage with the public-address lookup for one tile. Stage changes arm a
 * single-shot timer, whose timeout sends a lookup event to the info bloc; that bloc's state
 * changes are passed on as changed(). The texts and flags are read from the two blocs at each
 * call, so only the stage tracking is stored here.
 */
#include "features/home/presentation/readouts/public_address_readout.h"

#include "features/home/presentation/bloc/home_bloc.h"
#include "features/home/presentation/readouts/connection_figures.h"
#include "features/network_info/presentation/bloc/network_info_bloc.h"

PublicAddressReadout::PublicAddressReadout(HomeBloc& home, NetworkInfoBloc& info, Delays delays, QObject* parent)
    : QObject(parent), _home(home), _info(info), _delays(delays), _stage(home.state().vpnStage)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Compares with the stage that armed the timer: if Connected armed it and the stage is now
        // Disconnecting, the timeout does nothing.
        if (_home.state().vpnStage == _timerStage)
            _lookUp();
    });
    connect(&_home, &HomeBloc::stateChanged, this, &PublicAddressReadout::_followStage);
    connect(&_info, &NetworkInfoBloc::stateChanged, this, &PublicAddressReadout::changed);
    // An address already held is reused unless the last lookup ended in an error.
    if (!_info.state().networkInfoEntity() || _info.state().status() == Status::Error)
        _lookUp();
}

void PublicAddressReadout::_followStage()
{
    const std::optional<VpnStage> previous = _stage;
    const std::optional<VpnStage> next = _home.state().vpnStage;
    _stage = next;
    if (previous == next)
        return;
    // Without a previous stage this is the first report, not a tunnel coming up, so no lookup is
    // armed.
    const bool cameUp = previous && next == VpnStage::Connected;
    // Disconnecting counts as a start because Connected, Disconnecting, Disconnected arrives as
    // two changes, and only the second ends down.
    const bool wentDown = (previous == VpnStage::Connected || previous == VpnStage::Disconnecting)
        && (!next || next == VpnStage::Disconnected);
    if (cameUp || wentDown) {
        _timerStage = next;
        _timer.start(cameUp ? _delays.afterConnected : _delays.afterDisconnected);
    }
    Q_EMIT changed();
}

void PublicAddressReadout::_lookUp()
{
    _info.add(GetNetworkInfo{});
}

QString PublicAddressReadout::address() const
{
    return ConnectionFigures::addressText(_info.state().networkInfoEntity(), failed());
}

QString PublicAddressReadout::detail() const
{
    return ConnectionFigures::addressDetail(_info.state().networkInfoEntity(), failed());
}

bool PublicAddressReadout::loading() const
{
    return _info.state().status() == Status::Loading;
}

bool PublicAddressReadout::failed() const
{
    // An error after an earlier success is not a failure here, since the old address is still held
    // and shown; a tap then opens the details.
    return _info.state().status() == Status::Error && !_info.state().networkInfoEntity();
}

bool PublicAddressReadout::protectedConnection() const
{
    return _home.state().vpnStage == VpnStage::Connected;
}

void PublicAddressReadout::tap()
{
    if (failed())
        _lookUp();
    else
        Q_EMIT openDetails();
}
