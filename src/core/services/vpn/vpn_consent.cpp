/*
 * Exposes the stored disclosure flag to QML, passing both calls straight on.
 */
#include "core/services/vpn/vpn_consent.h"

#include "core/services/vpn/vpn_disclosure.h"

bool VpnConsent::isAccepted() const
{
    return VpnDisclosure::accepted();
}

QCoro::QmlTask VpnConsent::accept()
{
    return VpnDisclosure::accept();
}
