// track() with a full queue of 500 events: median time until the queue is persisted,
// beside encoding the same queue as JSON alone.
#include "core/services/analytics/telemetry_queue.h"
#include "core/services/analytics/telemetry_service.h"
#include "core/storage/local_store.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Sorts its own copy and needs at least one value; for 101 rounds it takes index 50.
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
    TelemetryService service;
    const QJsonObject properties{{"serverId", "srv-123"}, {"country", "DE"}};
    QCoro::Task<> last;
    // Fills the queue before any timing, so the measured calls work at the limit rather than on a
    // growing queue.
    for (int i = 0; i < TelemetryService::maxQueuedEvents; ++i)
        last = service.track(QStringLiteral("servers.selected"), properties);
    QCoro::waitFor(std::move(last));

    const int rounds = 101;
    std::vector<double> track, encode;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Waiting for the task inside the timed span makes the figure include the persisting, not
        // just the call.
        QCoro::waitFor(service.track(QStringLiteral("servers.selected"), properties));
        track.push_back(t.nsecsElapsed() / 1e6);

        // Reads back what the store holds, so the encoding is timed on the real queue. Reading and
        // decoding stay out of both figures, because the timer restarts afterwards.
        const QByteArray stored = LocalStore::instance().get(QStringLiteral("telemetryQueue")).toString().toUtf8();
        const QJsonArray queue = TelemetryQueue::decode(stored);
        t.restart();
        const QByteArray text = TelemetryQueue::encode(queue);
        encode.push_back(t.nsecsElapsed() / 1e6);
        // An empty encoding would make the comparison meaningless, so the run ends with exit code
        // 1.
        if (text.isEmpty())
            return 1;
    }
    const double tr = median(track), en = median(encode);
    std::printf("track with a full queue of 500 events, median of %d calls\n", rounds);
    std::printf("  track until persisted:  %8.3f ms\n", tr);
    std::printf("  encoding the queue:     %8.3f ms\n", en);
    std::printf("  ratio: %.2fx (goal: within 2x)\n", tr / en);
    return 0;
}
