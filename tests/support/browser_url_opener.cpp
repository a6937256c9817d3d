/*
 * Stands in for the browser by fetching the opened address from the event loop, then recording the
 * result before visited() is emitted.
 */
#include "browser_url_opener.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

bool BrowserUrlOpener::openUrl(const QUrl& url)
{
    // Recorded before the refusal, so tests see refused addresses too.
    opened.append(url);
    if (refuse)
        return false;
    // A browser loads the page after the hand-over, never inside it.
    QTimer::singleShot(0, this, [this, url] { visit(navigate ? navigate(url) : url); });
    return true;
}

void BrowserUrlOpener::visit(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    QNetworkReply* reply = _http.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        // Deferred, because the reply is still emitting this signal and is read below.
        reply->deleteLater();
        visits.append(
            {url, reply->url(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()});
        emit visited();
    });
}
