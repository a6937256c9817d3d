#include "core/utils/url_opener.h"

#include <QDesktopServices>

namespace {
std::shared_ptr<UrlOpener>& current()
{
    static std::shared_ptr<UrlOpener> opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}
} // namespace

UrlOpener& UrlOpener::instance()
{
    return *current();
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener)
{
    current() = opener ? std::move(opener) : std::make_shared<DesktopUrlOpener>();
}

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
