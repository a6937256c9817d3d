/*
 * Parses a text address, checks it with isAllowed and only then hands it to the opener; false
 * means either a refusal or an opener that did not take it.
 */
#include "core/utils/external_links.h"

#include "core/utils/logging.h"
#include "core/utils/url_opener.h"

#include <QHostAddress>

namespace {
bool isLoopbackHost(const QString& host)
{
    // A name is not an IP literal, so QHostAddress below would come out null for it.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

ExternalLinks::ExternalLinks(UrlOpener& opener, bool developmentBuild, QObject* parent)
    : QObject(parent), _opener(opener), _developmentBuild(developmentBuild)
{
}

bool ExternalLinks::isAllowed(const QUrl& url, bool developmentBuild)
{
    // Credentials in an address are a classic way to disguise its real host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // http to localhost passes in a development build only; another scheme, such as ftp, fails
    // here even then.
    return developmentBuild && scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool ExternalLinks::open(const QString& text)
{
    // Strict mode leaves malformed text as an invalid URL instead of repairing it, and isAllowed
    // refuses that.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Only scheme and host are logged: a query may carry codes or tokens.
    if (!isAllowed(url, _developmentBuild)) {
        qCWarning(lcUi).noquote() << "Links: refused to open an address with scheme"
                                  << (url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme()) << "and host"
                                  << (url.host().isEmpty() ? QStringLiteral("(none)") : url.host());
        return false;
    }
    if (!_opener.openUrl(url)) {
        qCWarning(lcUi).noquote() << "Links: no browser took the address on" << url.host();
        return false;
    }
    return true;
}
