#pragma once

#include "core/network/api_answer.h"
#include "core/network/api_request.h"
#include "core/network/interceptor/api_interceptor.h"
#include "core/network/request_options.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The one way to the Tessaro API. Every request runs through the interceptors (request id,
// auth, logger) and ends either with the answer (status 200-299 or 304) or with a thrown
// Failure: ApiFailure for an error answer (with an error toast unless the request is silent
// or the answer is 401), NetworkFailure for a time-out, UnknownFailure for an answer over
// the size limit and anything else the transport reports.
class ApiClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        Settings();
        // Request paths ("/api/v1/servers") are joined to this origin; an absolute address
        // ("https://…") is used unchanged.
        QUrl baseUrl;
        std::chrono::milliseconds connectTimeout{30000};
        std::chrono::milliseconds sendTimeout{30000};
        std::chrono::milliseconds receiveTimeout{30000};
        // No answer of the API comes near this; a larger one is refused, not buffered.
        qint64 maxAnswerBytes = 4 * 1024 * 1024;
    };
    using Interceptors = std::vector<std::unique_ptr<ApiInterceptor>>;

    // RequestIdInterceptor, AuthInterceptor, LoggerInterceptor, in that order.
    static Interceptors defaultInterceptors();

    explicit ApiClient(Settings settings = Settings(), Interceptors interceptors = defaultInterceptors(),
                       QObject* parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<ApiAnswer> get(QString path, QueryParameters queryParameters = {}, RequestOptions options = {});
    QCoro::Task<ApiAnswer> post(QString path, std::optional<QJsonObject> data = std::nullopt,
                                RequestOptions options = {});
    QCoro::Task<ApiAnswer> patch(QString path, std::optional<QJsonObject> data = std::nullopt,
                                 RequestOptions options = {});
    // DELETE (named so because `delete` is taken by the language).
    QCoro::Task<ApiAnswer> del(QString path, RequestOptions options = {});
    QCoro::Task<ApiAnswer> head(QString path, RequestOptions options = {});

    const Settings& settings() const { return _settings; }
    // The transport itself, for measuring plain requests against the same connections.
    QNetworkAccessManager& network() { return _network; }

    // True for "http://…" and "https://…" addresses, which are used as they are and never
    // carry the session token.
    static bool isAbsoluteAddress(const QString& path);
    // The full address of a request path with its query parameters.
    QUrl resolve(const QString& path, const QueryParameters& queryParameters = {}) const;

private:
    ApiRequest makeRequest(QByteArray method, QString path, QueryParameters query, std::optional<QJsonObject> body,
                           RequestOptions options) const;
    QCoro::Task<ApiAnswer> _handleRequest(ApiRequest request);

    Settings _settings;
    Interceptors _interceptors;
    QNetworkAccessManager _network;
};
