#include "features/servers/domain/tunnel_state_probe.h"

TunnelStateProbe::Probe& TunnelStateProbe::_probe()
{
    static Probe probe;
    return probe;
}

void TunnelStateProbe::install(Probe probe)
{
    _probe() = std::move(probe);
}

void TunnelStateProbe::reset()
{
    _probe() = nullptr;
}

QCoro::Task<bool> TunnelStateProbe::isTunnelUp()
{
    const Probe probe = _probe(); // a copy: the probe may be replaced while we wait
    if (!probe)
        co_return false;
    co_return co_await probe();
}
