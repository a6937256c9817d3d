/*
 * Sends HTTP requests as coroutines and turns each outcome into an answer or a thrown failure. The
 * verb methods build an `ApiRequest` through `makeRequest` and hand it to `_handleRequest`, which
 * runs the interceptors, sends, waits and sorts the result. A success passes through `onResponse`;
 * the other outcomes are gathered into one `TransportError`, shown to `onError`, mapped to a
 * `Failure` and thrown. The client must outlive its requests, because the code after the wait uses
 * its interceptors again.
 */
#include "core/network/api_client.h"

#include "core/helpers/toast_notifications.h"
#include "core/network/error_mapping.h"
#include "core/network/interceptor/auth_interceptor.h"
#include "core/network/interceptor/logger_interceptor.h"
#include "core/network/interceptor/request_id_interceptor.h"
#include "core/network/json_body.h"
#include "core/network/outside_service_url.h"
#include "core/network/reply_size_limit.h"
#include "core/network/reply_watchdog.h"

#include "build_settings.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// The coroutine may be resumed from a signal of the reply itself, so the reply is deleted later
// from the event loop and not while it is still emitting.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// 304 has no new content but is a valid reply to a conditional request, so the caller gets it as
// an answer and must check the status.
bool isSuccess(int status)
{
    return (status >= 200 && status <= 299) || status == 304;
}

ApiAnswer answerOf(QNetworkReply* reply, int status)
{
    ApiAnswer answer;
    answer.statusCode = status;
    answer.statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.headers = HttpHeaders(reply->rawHeaderPairs());
    // Reading drains the reply, so the bytes are kept for both the decoding and `errorBody`.
    const QByteArray body = reply->readAll();
    answer.data = JsonBody::decodeAnswer(reply->rawHeader("Content-Type"), body);
    if (!isSuccess(status))
        answer.errorBody = body;
    return answer;
}

// The named cases come first because their codes also lie in the connection range and would
// otherwise end as `connectionError`.
TransportError::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError: return TransportError::Kind::cancel;
    case QNetworkReply::TimeoutError: return TransportError::Kind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError: return TransportError::Kind::badCertificate;
    default: break;
    }
    // Connection-level (1-99) and proxy (101-199) errors.
    return error < QNetworkReply::ContentAccessDenied ? TransportError::Kind::connectionError
                                                      : TransportError::Kind::unknown;
}

// Throws the subclass that matches the kind, so that callers can catch `ApiFailure` or
// `NetworkFailure` by type. Throwing `failure` itself would give them only the base type, as the
// default case does.
[[noreturn]] void throwFailure(const Failure& failure)
{
    switch (failure.kind()) {
    case Failure::Kind::Api:
        throw ApiFailure(failure.statusCode(), failure.message(), failure.code(), failure.errors());
    case Failure::Kind::Network: throw NetworkFailure(failure.message());
    case Failure::Kind::Unknown: throw UnknownFailure(failure.message());
    default: throw failure;
    }
}
} // namespace

// The build's origin, the one of the system's client configuration (release builds), or a
// reference server on a port of a whole-app test's own (development builds).
ApiClient::Settings::Settings()
    : baseUrl(outsideServiceUrl(BuildSettings::apiBaseUrl, "TESSARO_TEST_API_BASE_URL", "api"))
{
}

// The order of the list is the running order for requests, answers and errors alike, so a later
// interceptor sees the request as the earlier ones left it.
ApiClient::Interceptors ApiClient::defaultInterceptors()
{
    Interceptors interceptors;
    interceptors.push_back(std::make_unique<RequestIdInterceptor>());
    interceptors.push_back(std::make_unique<AuthInterceptor>());
    interceptors.push_back(std::make_unique<LoggerInterceptor>());
    return interceptors;
}

ApiClient::ApiClient(Settings settings, Interceptors interceptors, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _interceptors(std::move(interceptors))
{
    // Headers are set per request; no cookies are kept between requests.
    _network.setCookieJar(nullptr);
}

ApiClient::~ApiClient() = default;

bool ApiClient::isAbsoluteAddress(const QString& path)
{
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QUrl ApiClient::resolve(const QString& path, const QueryParameters& queryParameters) const
{
    QString address;
    if (isAbsoluteAddress(path)) {
        address = path;
    } else {
        // Joined as text, so that no path ("//host/…", "../") can move the request to
        // another origin.
        address = _settings.baseUrl.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                             | QUrl::StripTrailingSlash);
        // Drops the base path's closing slash so that the join has exactly one: "/v2/" with
        // "servers" or "/servers" gives "/v2/servers".
        address += _settings.baseUrl.path(QUrl::FullyEncoded).chopped(_settings.baseUrl.path().endsWith(u'/') ? 1 : 0);
        if (!path.startsWith(u'/'))
            address += u'/';
        address += path;
    }
    QUrl url(address, QUrl::TolerantMode);
    if (!queryParameters.isEmpty()) {
        // A query already in the path is kept and extended: "list?a=1" with the parameter b =
        // "x&y" ends in "a=1&b=x%26y". Names and values are encoded one by one, so their own "&"
        // and "=" cannot split the query.
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        for (const auto& [name, value] : queryParameters) {
            if (!query.isEmpty())
                query += '&';
            query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    return url;
}

// Fills in what the caller left open. The connect and receive limits can be set per request, the
// send limit comes from the settings alone. The address is resolved before `path` and `query` are
// moved from.
ApiRequest ApiClient::makeRequest(QByteArray method, QString path, QueryParameters query,
                                  std::optional<QJsonObject> body, RequestOptions options) const
{
    ApiRequest request;
    request.method = std::move(method);
    request.url = resolve(path, query);
    request.path = std::move(path);
    request.queryParameters = std::move(query);
    request.headers.set("Accept", "application/json");
    if (body)
        request.headers.set("Content-Type", "application/json; charset=UTF-8");
    for (const auto& [name, value] : options.headers.entries())
        request.headers.set(name, value);
    request.body = std::move(body);
    request.extra = std::move(options.extra);
    request.followRedirects = options.followRedirects;
    request.connectTimeout = options.connectTimeout.value_or(_settings.connectTimeout);
    request.sendTimeout = _settings.sendTimeout;
    request.receiveTimeout = options.receiveTimeout.value_or(_settings.receiveTimeout);
    return request;
}

// Arguments are taken by value in the verb methods so that they live in the coroutine while it
// waits; references could outlast the caller's strings.
QCoro::Task<ApiAnswer> ApiClient::get(QString path, QueryParameters queryParameters, RequestOptions options)
{
    co_return co_await _handleRequest(
        makeRequest("GET", std::move(path), std::move(queryParameters), std::nullopt, std::move(options)));
}

QCoro::Task<ApiAnswer> ApiClient::post(QString path, std::optional<QJsonObject> data, RequestOptions options)
{
    co_return co_await _handleRequest(makeRequest("POST", std::move(path), {}, std::move(data), std::move(options)));
}

QCoro::Task<ApiAnswer> ApiClient::patch(QString path, std::optional<QJsonObject> data, RequestOptions options)
{
    co_return co_await _handleRequest(makeRequest("PATCH", std::move(path), {}, std::move(data), std::move(options)));
}

QCoro::Task<ApiAnswer> ApiClient::del(QString path, RequestOptions options)
{
    co_return co_await _handleRequest(makeRequest("DELETE", std::move(path), {}, std::nullopt, std::move(options)));
}

QCoro::Task<ApiAnswer> ApiClient::head(QString path, RequestOptions options)
{
    co_return co_await _handleRequest(makeRequest("HEAD", std::move(path), {}, std::nullopt, std::move(options)));
}

QCoro::Task<ApiAnswer> ApiClient::_handleRequest(ApiRequest request)
{
    for (const auto& interceptor : _interceptors)
        interceptor->onRequest(request);

    // Built after the interceptors have run, since headers they add would otherwise not be sent.
    QNetworkRequest wire(request.url);
    for (const auto& [name, value] : request.headers.entries())
        wire.setRawHeader(name, value);
    // With redirects off, a 302 comes back as it is and ends below as `badResponse` with its
    // answer attached.
    if (!request.followRedirects)
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    else if (request.headers.contains("Authorization"))
        // The session token never follows a redirect to another origin.
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // No body gives empty bytes, an empty object gives "{}". Only POST, PATCH and other custom
    // methods send it.
    const QByteArray body = request.body ? QJsonDocument(*request.body).toJson(QJsonDocument::Compact) : QByteArray();

    QNetworkReply* raw = nullptr;
    if (request.method == "GET")
        raw = _network.get(wire);
    else if (request.method == "HEAD")
        raw = _network.head(wire);
    else if (request.method == "DELETE")
        raw = _network.deleteResource(wire);
    else if (request.method == "POST")
        raw = _network.post(wire, body);
    else
        raw = _network.sendCustomRequest(wire, request.method, body);
    // Declared before the watchdog and the size limit, so it is destroyed after them, also when a
    // failure is thrown.
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    ReplyWatchdog watchdog(raw, request.connectTimeout, request.sendTimeout, request.receiveTimeout);
    ReplySizeLimit sizeLimit(raw, _settings.maxAnswerBytes);

    // -1 waits without a limit here; the time limits are the watchdog's task.
    co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError networkError = reply->error();
    TransportError error;
    // The order of these checks decides the reported cause: an expired limit or an oversized
    // answer wins over whatever error the reply holds.
    if (watchdog.expired()) {
        error.kind = *watchdog.expired();
        error.message = QStringLiteral("The %1 limit was reached before the request completed.")
                            .arg(TransportError::kindName(error.kind));
    } else if (sizeLimit.exceeded()) {
        error.kind = TransportError::Kind::answerTooLarge;
        error.message = QStringLiteral("The answer was larger than the limit of %1 bytes.").arg(sizeLimit.maxBytes());
    } else if (networkError != QNetworkReply::NoError && networkError < QNetworkReply::ContentAccessDenied) {
        // Connection and proxy errors, including a connection lost in the middle of an answer.
        error.kind = kindOf(networkError);
        error.message = reply->errorString();
    } else if (statusAttribute.isValid()) {
        // Qt reports HTTP error statuses as network errors too, but with codes from
        // `ContentAccessDenied` (201) up. A 404 arrives as code 203, passes the connection check
        // above and is handled here by its status, with the body still readable.
        ApiAnswer answer = answerOf(raw, statusAttribute.toInt());
        if (isSuccess(answer.statusCode)) {
            for (const auto& interceptor : _interceptors)
                interceptor->onResponse(request, answer);
            co_return answer;
        }
        error.kind = TransportError::Kind::badResponse;
        error.message = QStringLiteral("The answer had the status %1 %2, which is not a success.")
                            .arg(answer.statusCode)
                            .arg(answer.statusMessage)
                            .trimmed();
        // Moved last, as the message above still reads the answer.
        error.answer = std::move(answer);
    } else if (networkError == QNetworkReply::NoError) {
        error.kind = TransportError::Kind::badResponse;
        error.message = QStringLiteral("The answer had no status.");
        error.answer = ApiAnswer{};
    } else {
        // Codes below 201 were handled above, so this yields `unknown`.
        error.kind = kindOf(networkError);
        error.message = reply->errorString();
    }

    // Runs before the failure is mapped and before a toast appears, for each kind of error
    // gathered above.
    for (const auto& interceptor : _interceptors)
        interceptor->onError(request, error);

    const Failure failure = ErrorMapping::failureFor(error);
    // A missing "silentErrors" value reads as false, so errors are shown unless the caller opts
    // out. An API failure with status 500 shows "Request failed (500)"; one with 401 is thrown
    // without a toast.
    if (failure.isApi() && failure.statusCode() != 401 && !request.extra.value(QStringLiteral("silentErrors")).toBool())
        ToastNotifications::showApiErrorToast(failure.statusCode(), failure.message());
    // The task stores the exception and rethrows it where the caller awaits the result.
    throwFailure(failure);
}
