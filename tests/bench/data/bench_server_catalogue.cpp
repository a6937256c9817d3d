// A catalogue of 10,000 servers: the answer parsed into records, cached in the store and
// sorted, beside a bare JSON parse of the same bytes. Rounds alternate between two answers
// whose loads differ, as a new answer (not a 304) does: rewriting identical text lets SQLite
// skip every page, so the cache write would cost nothing on disk.
#include "core/entities/vpn_server_entity.h"
#include "core/helpers/helpers.h"
#include "core/network/api_response.h"
#include "core/storage/local_store.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The shift changes only the loads: entry 3 has 111 % 100 = 11 with shift 0 and 12 with shift 1.
// Over 10,000 entries each load from 0 to 99 occurs 100 times under either shift, so both answers
// have the same length.
QByteArray catalogueAnswer(int count, int loadShift)
{
    QJsonArray servers;
    for (int i = 0; i < count; ++i) {
        // Names repeat every 997 entries, so entries 0 and 997 are both "Server 0", while ids and
        // hostnames stay unique.
        servers.append(QJsonObject{
            {"id", QStringLiteral("srv-%1").arg(i)},
            {"name", QStringLiteral("Server %1").arg(i % 997)},
            {"hostname", QStringLiteral("s%1.example.net").arg(i)},
            {"country", QJsonObject{{"code", "DE"}, {"name", "Germany"}, {"flag", "de"}}},
            {"city", "Frankfurt"},
            {"loadPercent", (i * 37 + loadShift) % 100},
            {"protocols", QJsonArray{"wireguard"}},
        });
    }
    return QJsonDocument(QJsonObject{{"data", servers}}).toJson(QJsonDocument::Compact);
}

// Needs at least one value; for the 15 rounds it takes index 7, the true middle.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempStore store;
    // Both answers are built before the rounds, so generating them is not timed.
    const QByteArray bodies[2] = {catalogueAnswer(10000, 0), catalogueAnswer(10000, 1)};
    const int rounds = 15;
    std::vector<double> bare, full, records, cache;
    for (int r = 0; r < rounds; ++r) {
        const QByteArray& body = bodies[r % 2];
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        bare.push_back(t.nsecsElapsed() / 1e6);
        if (!doc.isObject())
            return 1;

        // The bytes are parsed a second time instead of reusing doc, so the full figure contains
        // the same JSON parse that it is compared with.
        t.restart();
        const QJsonDocument answer = QJsonDocument::fromJson(body);
        QList<VpnServerEntity> servers;
        for (const QJsonObject& o : ApiResponse::list(answer.object()))
            servers.append(VpnServerEntity::fromJson(o));
        // The timer runs on through all the steps. This reading and the next are points on one
        // clock, so the cache time is their difference and the final reading covers everything.
        const qint64 parsed = t.nsecsElapsed();
        // Blocks until the put has finished; encoding the list to text counts as cache time too.
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("servers"),
                                                  QString::fromUtf8(VpnServerEntity::listToJsonText(servers))));
        const qint64 cached = t.nsecsElapsed();
        // Sorting comes after the write, so the cached text keeps the order of the answer.
        Helpers::sortServerList(servers);
        full.push_back(t.nsecsElapsed() / 1e6);
        records.push_back(parsed / 1e6);
        cache.push_back((cached - parsed) / 1e6);
    }
    // Each column has its own median, possibly from different rounds, so the printed parts need
    // not add up to the full figure.
    const double b = median(bare), f = median(full);
    std::printf("catalogue of 10000 servers (%lld bytes), median of %d rounds\n",
                static_cast<long long>(bodies[0].size()), rounds);
    std::printf("  bare JSON parse:                 %8.2f ms\n", b);
    std::printf("  parse + records + cache + sort:  %8.2f ms\n", f);
    std::printf("    of which parse + records:      %8.2f ms (median)\n", median(records));
    std::printf("    of which cache until durable:  %8.2f ms (median; spread %.2f to %.2f)\n", median(cache),
                *std::min_element(cache.begin(), cache.end()), *std::max_element(cache.begin(), cache.end()));
    std::printf("  ratio: %.2fx (goal: within 3x)\n", f / b);
    return 0;
}
