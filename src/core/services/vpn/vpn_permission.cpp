/*
 * Tests permission by asking the tunnel controller for its stage and discarding the answer; only a
 * denial error counts as a refusal.
 */
#include "core/services/vpn/vpn_permission.h"

#include "core/utils/logging.h"

TunnelControllerClient& VpnPermission::_controller()
{
    static TunnelControllerClient client;
    return client;
}

void VpnPermission::useController(TunnelControllerClient client)
{
    _controller() = std::move(client);
}

QCoro::Task<bool> VpnPermission::granted()
{
    // The copy lives in the coroutine frame, so useController() can replace the shared client
    // while this call is suspended.
    const TunnelControllerClient client = _controller();
    try {
        co_await client.call(QStringLiteral("stage"));
    } catch (const TunnelControllerError& error) {
        if (error.isDenied()) {
            qCWarning(lcVpn) << "VPN: the tunnel controller does not accept this user";
            co_return false;
        }
    }
    // Reached after an answer and after a TunnelControllerError that is no denial; other
    // exceptions propagate.
    co_return true;
}

QCoro::Task<bool> VpnPermission::request()
{
    return granted();
}

QString VpnPermission::refusalText()
{
    return QStringLiteral("Permission to configure a VPN was refused. Add yourself to the tessaro group "
                          "(sudo usermod -aG tessaro $USER) and sign in to your computer again.");
}
