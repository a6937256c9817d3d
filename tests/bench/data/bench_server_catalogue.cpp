// A catalogue of 10,000 servers: the answer parsed into records, cached in the store and
// sorted, beside a bare JSON parse of the same bytes.
#include "core/helpers/helpers.h"
#include "core/network/api_response.h"
#include "core/storage/local_store.h"
#include "features/servers/domain/entities/vpn_server_entity.h"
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
QByteArray catalogueAnswer(int count)
{
    QJsonArray servers;
    for (int i = 0; i < count; ++i) {
        servers.append(QJsonObject{
            {"id", QStringLiteral("srv-%1").arg(i)},
            {"name", QStringLiteral("Server %1").arg(i % 997)},
            {"hostname", QStringLiteral("s%1.example.net").arg(i)},
            {"country", QJsonObject{{"code", "DE"}, {"name", "Germany"}, {"flag", "de"}}},
            {"city", "Frankfurt"},
            {"loadPercent", (i * 37) % 100},
            {"protocols", QJsonArray{"wireguard"}},
        });
    }
    return QJsonDocument(QJsonObject{{"data", servers}}).toJson(QJsonDocument::Compact);
}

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
    const QByteArray body = catalogueAnswer(10000);
    const int rounds = 15;
    std::vector<double> bare, full;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        bare.push_back(t.nsecsElapsed() / 1e6);
        if (!doc.isObject())
            return 1;

        t.restart();
        const QJsonDocument answer = QJsonDocument::fromJson(body);
        QList<VpnServerEntity> servers;
        for (const QJsonObject& o : ApiResponse::list(answer.object()))
            servers.append(VpnServerEntity::fromJson(o));
        QCoro::waitFor(LocalStore::instance().put(QStringLiteral("servers"),
                                                  QString::fromUtf8(VpnServerEntity::listToJsonText(servers))));
        Helpers::sortServerList(servers);
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    const double b = median(bare), f = median(full);
    std::printf("catalogue of 10000 servers (%lld bytes), median of %d rounds\n", static_cast<long long>(body.size()), rounds);
    std::printf("  bare JSON parse:                 %8.2f ms\n", b);
    std::printf("  parse + records + cache + sort:  %8.2f ms\n", f);
    std::printf("  ratio: %.2fx (goal: within 3x)\n", f / b);
    return 0;
}
