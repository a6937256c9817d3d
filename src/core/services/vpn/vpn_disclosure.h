#pragma once

#include <QCoroTask>

// The VPN consent flag: stored as the boolean true under `vpnDisclosureAccepted` once the
// user agreed. Signing out keeps it; deleting the account removes it.
class VpnDisclosure {
public:
    VpnDisclosure() = delete;

    static bool accepted();
    static QCoro::Task<> accept();
    static QCoro::Task<> reset();
};
