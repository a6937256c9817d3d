/*
 * Times one HEAD request through the shared ApiClient and reports the elapsed milliseconds.
 * Whatever Failure or std::exception the request throws is logged and returned as an
 * UnknownFailure, so callers check the Result instead of catching.
 */
#include "features/speed_test/data/datasources/speed_test_remote_datasource_impl.h"

#include "build_settings.h"
#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/network/outside_service_url.h"
#include "core/utils/logging.h"

#include <QElapsedTimer>

#include <exception>

namespace {
// Keeps only the text: the kind of the original failure is not passed on.
UnknownFailure unknown(const QString& what)
{
    qCWarning(lcApp).noquote() << "Speed Test Remote DataSource: " << what;
    return UnknownFailure(what);
}
} // namespace

SpeedTestRemoteDatasourceImpl::SpeedTestRemoteDatasourceImpl(QString checkUrl, std::chrono::milliseconds timeout)
    : _checkUrl(std::move(checkUrl)), _timeout(timeout)
{
}

QString SpeedTestRemoteDatasourceImpl::defaultCheckUrl()
{
    return outsideServiceUrl(BuildSettings::connectivityCheckUrl, "TESSARO_TEST_CONNECTIVITY_CHECK_URL",
                             "connectivity_check");
}

QCoro::Task<Result<int>> SpeedTestRemoteDatasourceImpl::getPing()
{
    try {
        RequestOptions options;
        // Following a redirect would add a further round trip to the measured time.
        options.followRedirects = false;
        options.connectTimeout = _timeout;
        options.receiveTimeout = _timeout;
        QElapsedTimer stopwatch;
        // Started just before the request, so the figure includes any connection set-up and the
        // time until this coroutine resumes.
        stopwatch.start();
        co_await sl.get<ApiClient>().head(_checkUrl, options);
        co_return static_cast<int>(stopwatch.elapsed());
    } catch (const Failure& failure) {
        co_return unknown(failure.message());
    } catch (const std::exception& error) {
        co_return unknown(QString::fromUtf8(error.what()));
    }
}
