/*
 * Checks browser return addresses, rewrites URL queries and reads form bodies, in independent
 * functions without shared state.
 */
#include "http/loopback_redirect.h"

bool isLoopbackRedirect(const QUrl& url)
{
    // port() is -1 when the URL names none, so a missing port fails here.
    if (!url.isValid() || url.scheme() != u"http" || !url.userInfo().isEmpty() || url.port() <= 0)
        return false;
    const QString host = url.host();
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
}

QUrl withQueryItems(QUrl url, const QList<QPair<QString, QString>>& items)
{
    QUrlQuery query(url);
    for (const auto& [key, value] : items) {
        query.removeAllQueryItems(key);
        // Encode the reserved characters of a query value ourselves: QUrlQuery leaves
        // '+' and '&' alone otherwise.
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(query);
    return url;
}

QUrlQuery formFields(const QByteArray& body)
{
    QByteArray text = body;
    // Done before parsing, since QUrlQuery keeps '+' literal; a+b%2Bc then comes out of formValue
    // as "a b+c".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(text));
}

QString formValue(const QUrlQuery& fields, const QString& key)
{
    return fields.queryItemValue(key, QUrl::FullyDecoded);
}
