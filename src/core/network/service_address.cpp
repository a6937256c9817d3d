/*
 * Judges an address by its scheme and host alone; QUrl lowercases the scheme, so "HTTPS" passes
 * too.
 */
#include "core/network/service_address.h"

bool isPermittedServiceAddress(const QUrl& url, bool plainHttpAllowed)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == u"https" || (plainHttpAllowed && scheme == u"http");
}
