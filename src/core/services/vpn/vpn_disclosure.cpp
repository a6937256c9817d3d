/*
 * Keeps one acceptance flag in the local store: accept() writes true, reset() removes it, and just
 * a stored boolean true counts as accepted.
 */
#include "core/services/vpn/vpn_disclosure.h"

#include "core/storage/local_store.h"

namespace {
const QString kAccepted = QStringLiteral("vpnDisclosureAccepted");
}

bool VpnDisclosure::accepted()
{
    const QJsonValue value = LocalStore::instance().get(kAccepted);
    return value.isBool() && value.toBool();
}

QCoro::Task<> VpnDisclosure::accept()
{
    return LocalStore::instance().put(kAccepted, true);
}

QCoro::Task<> VpnDisclosure::reset()
{
    return LocalStore::instance().remove(kAccepted);
}
