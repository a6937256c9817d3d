// Median time of GETs on loopback through ApiClient with its three interceptors (request
// log not printed, as in a release build), beside plain QNetworkAccessManager GETs to the
// same server over the same QNetworkAccessManager in the same run, alternating request by
// request.
#include "core/app/app_services.h"
#include "core/network/api_client.h"
#include "core/network/interceptor/auth_interceptor.h"
#include "core/network/interceptor/logger_interceptor.h"
#include "core/network/interceptor/request_id_interceptor.h"
#include "core/services/auth/session_store.h"
#include "support/temp_store.h"
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int requestsEach = 1000;
constexpr int warmUp = 50;

// Takes its values by copy, so sorting leaves the caller's order alone, and turns nanoseconds into
// microseconds. The list must not be empty; with 1000 values the one at index 500 is taken,
// without averaging the middle two.
double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1000.0;
}

// With p = 0.9 and 1000 values this reads index 900. The minimum keeps p = 1 on the last element.
double percentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))] / 1000.0;
}

// The time covers building the request, the exchange, reading the body and parsing it as JSON.
// Both references must outlive the coroutine, which holds because run awaits it at once.
QCoro::Task<qint64> plainGet(QNetworkAccessManager& network, const QUrl& url)
{
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // The reply is deleted when the coroutine's locals go, after the elapsed time has been read,
    // so the deletion is not counted.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    const QByteArray body = reply->readAll();
    const QJsonDocument decoded = QJsonDocument::fromJson(body);
    Q_UNUSED(decoded);
    co_return timer.nsecsElapsed();
}

QCoro::Task<qint64> clientGet(ApiClient& client)
{
    QElapsedTimer timer;
    timer.start();
    // The path and query match the URL that run resolves for plainGet, so both sides fetch the
    // same answer.
    const ApiAnswer answer = co_await client.get(QStringLiteral("/api/v1/servers"), {{"protocol", "wireguard"}});
    Q_UNUSED(answer);
    co_return timer.nsecsElapsed();
}

QCoro::Task<> run()
{
    // Declared first so that it is destroyed last, after the services, the server and the client.
    TempStore store;
    AppServices services;
    // The session is saved before any request is made, so it is not part of a timing.
    co_await SessionStore::instance().saveSession(QStringLiteral("bench-token"), std::nullopt, QJsonObject{{"id", 1}},
                                                  std::nullopt);
    TestHttpServer server;
    QJsonArray servers;
    for (int i = 0; i < 5; ++i)
        servers.append(QJsonObject{{"id", QString::number(i)}, {"country", "DE"}, {"load", i * 10}});
    // A fixed answer of five servers gives both sides the same body to receive.
    server.on("GET", "/api/v1/servers", TestHttpServer::Answer::json(200, QJsonObject{{"data", servers}}));

    ApiClient::Settings settings;
    settings.baseUrl = server.baseUrl();
    ApiClient::Interceptors interceptors;
    interceptors.push_back(std::make_unique<RequestIdInterceptor>());
    interceptors.push_back(std::make_unique<AuthInterceptor>());
    interceptors.push_back(std::make_unique<LoggerInterceptor>(false));
    ApiClient client(settings, std::move(interceptors));
    // The same transport for both, so that both share connections and the network thread.
    QNetworkAccessManager& network = client.network();
    // Resolved once ahead of the loops, so plainGet does not pay for building the URL while
    // clientGet does.
    const QUrl url = client.resolve(QStringLiteral("/api/v1/servers"), {{"protocol", "wireguard"}});

    // These 50 pairs are thrown away, which keeps connection set-up and other first-use costs out
    // of the figures.
    for (int i = 0; i < warmUp; ++i) {
        co_await plainGet(network, url);
        co_await clientGet(client);
    }
    std::vector<qint64> plain;
    std::vector<qint64> through;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < requestsEach; ++i) {
        // Alternating one by one, in both orders, keeps load swings and cache effects even.
        if (i % 2 == 0) {
            // Each request is awaited before the next starts, so no two compete for the transport.
            plain.push_back(co_await plainGet(network, url));
            through.push_back(co_await clientGet(client));
        } else {
            through.push_back(co_await clientGet(client));
            plain.push_back(co_await plainGet(network, url));
        }
    }
    const double plainMedian = median(plain);
    const double clientMedian = median(through);
    std::printf("api_client: %d GETs each on loopback (%.1f s in all)\n", requestsEach, wall.elapsed() / 1000.0);
    std::printf("  plain QNetworkAccessManager: median %.1f us, p90 %.1f us\n", plainMedian, percentile(plain, 0.9));
    std::printf("  ApiClient + interceptors:    median %.1f us, p90 %.1f us\n", clientMedian, percentile(through, 0.9));
    // The goal is only printed; the exit code stays 0 whatever the ratio.
    std::printf("  ratio of medians: %.2fx (goal: within 1.20x)\n", clientMedian / plainMedian);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tessaro.*.info=false"));
    // waitFor runs an event loop until the coroutine ends; the network replies need one to
    // complete.
    QCoro::waitFor(run());
    return 0;
}
