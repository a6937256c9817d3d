/*
 * Sends one request and waits for its outcome in a nested event loop, so a test gets the exchange
 * as a plain return value. The verb helpers only shape the body and headers, then hand over to
 * send(), which applies the base, token and authorities held at that moment. An exchange that does
 * not finish in time is aborted and comes back with status 0, no body and no headers.
 */
#include "support/devpanel/http_client.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

QJsonValue HttpResult::json() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // A body that is not JSON gives null, so data() and the other readers built on it yield empty
    // values.
    return {};
}

QJsonValue HttpResult::data() const
{
    return json().toObject().value("data");
}

HttpClient::HttpClient(QUrl base) : _base(std::move(base))
{
}

HttpResult HttpClient::send(const QByteArray& method, const QString& path, const QByteArray& body,
                            const QMap<QByteArray, QByteArray>& headers)
{
    const QUrl url = path.startsWith(u"http") ? QUrl(path) : _base.resolved(QUrl(path));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=UTF-8");
    request.setRawHeader("Accept", "application/json");
    if (!_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + _token.toLatin1());
    // Set last, because setRawHeader replaces an earlier value of the same name. This is how
    // form() swaps out the JSON content type.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key(), it.value());
    if (!_authorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(_authorities);
        request.setSslConfiguration(tls);
    }
    // HEAD through its own call: a custom verb would wait for the announced body.
    QNetworkReply* reply =
        method == "HEAD" ? _manager.head(request) : _manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when the reply wins dies with the
    // loop.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    if (reply->isFinished()) {
        // A refused connection also counts as finished; it has no status attribute, which reads as
        // 0.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            result.headers.insert(name.toLower(), value);
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return result;
}

HttpResult HttpClient::get(const QString& path, const QMap<QByteArray, QByteArray>& headers)
{
    return send("GET", path, {}, headers);
}

HttpResult HttpClient::post(const QString& path, const QJsonObject& body, const QMap<QByteArray, QByteArray>& headers)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

HttpResult HttpClient::patch(const QString& path, const QJsonObject& body)
{
    return send("PATCH", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResult HttpClient::del(const QString& path)
{
    return send("DELETE", path);
}

HttpResult HttpClient::form(const QString& path, const QList<QPair<QString, QString>>& fields)
{
    QUrlQuery query;
    // Values are encoded beforehand because QUrlQuery leaves a plus sign alone, and form decoding
    // would read it as a space: "a+b" goes out as a%2Bb.
    for (const auto& [key, value] : fields)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return send("POST", path, query.toString(QUrl::FullyEncoded).toLatin1(),
                {{"Content-Type", "application/x-www-form-urlencoded"}});
}
