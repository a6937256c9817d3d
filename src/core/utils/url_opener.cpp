/*
 * Looks up the opener held by AppServices and implements the desktop one through QDesktopServices.
 */
#include "core/utils/url_opener.h"

#include "core/app/app_services.h"

#include <QDesktopServices>

UrlOpener& UrlOpener::instance()
{
    return AppServices::current().get<UrlOpener>();
}

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
