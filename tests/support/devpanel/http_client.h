#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QUrl>

// One finished HTTP exchange, as a test looks at it.
struct HttpResult {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case

    QJsonValue json() const;
    // The `data` member of an API answer.
    QJsonValue data() const;
    const QJsonObject dataObject() const { return data().toObject(); }
    QString code() const { return json().toObject().value("code").toString(); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// A blocking HTTP client for tests: real sockets, no redirects followed, a bounded wait.
class HttpClient {
public:
    explicit HttpClient(QUrl base = {});

    void setBase(const QUrl& base) { _base = base; }
    void setToken(const QString& token) { _token = token; }
    // HTTPS servers are trusted when their chain ends in one of these (none: the system's).
    void trust(const QList<QSslCertificate>& authorities) { _authorities = authorities; }

    HttpResult send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QMap<QByteArray, QByteArray>& headers = {});
    HttpResult get(const QString& path, const QMap<QByteArray, QByteArray>& headers = {});
    HttpResult post(const QString& path, const QJsonObject& body, const QMap<QByteArray, QByteArray>& headers = {});
    HttpResult patch(const QString& path, const QJsonObject& body);
    HttpResult del(const QString& path);
    HttpResult form(const QString& path, const QList<QPair<QString, QString>>& fields);

private:
    QNetworkAccessManager _manager;
    QUrl _base;
    QString _token;
    QList<QSslCertificate> _authorities;
};
