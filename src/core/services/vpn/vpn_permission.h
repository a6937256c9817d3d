#pragma once

#include "core/services/vpn/tunnel_controller_client.h"

#include <QCoroTask>

// Whether this user may configure a VPN. On Linux that is whether the tunnel controller
// accepts this user's requests: it answers "denied" to callers it does not authorise.
// A controller that cannot be reached says nothing about permission; that failure shows
// up when the engine is prepared.
class VpnPermission {
public:
    static QCoro::Task<bool> granted();
    // Nothing to ask on this platform: the same check as granted().
    static QCoro::Task<bool> request();
    // The controller refuses users outside its group; this tells the person how to join it.
    static QString refusalText();

    // The controller asked (tests point it at their own).
    static void useController(TunnelControllerClient client);

private:
    static TunnelControllerClient& _controller();
};
