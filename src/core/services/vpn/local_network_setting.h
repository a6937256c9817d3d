#pragma once

#include <QCoroTask>

// Whether the local networks (printers, shared drives) stay reachable while traffic outside
// the tunnel is blocked: stored as a boolean under `allowLocalNetwork`, off until the user
// turns it on. A setting of this computer, so signing out and deleting the account keep it.
class LocalNetworkSetting {
public:
    LocalNetworkSetting() = delete;

    // Off while the store is not open (a process that never opened one).
    static bool allowed();
    // Throws LocalDatabaseFailure when the value could not be kept.
    static QCoro::Task<> setAllowed(bool allowed);
};
