/*
 * Reads and writes one boolean in the local store; a closed store or a stored value that is not a
 * boolean reads as false.
 */
#include "core/services/vpn/local_network_setting.h"

#include "core/storage/local_store.h"

namespace {
const QString kAllowed = QStringLiteral("allowLocalNetwork");
}

bool LocalNetworkSetting::allowed()
{
    if (!LocalStore::isOpen())
        return false;
    const QJsonValue value = LocalStore::instance().get(kAllowed);
    return value.isBool() && value.toBool();
}

QCoro::Task<> LocalNetworkSetting::setAllowed(bool allowed)
{
    return LocalStore::instance().put(kAllowed, allowed);
}
