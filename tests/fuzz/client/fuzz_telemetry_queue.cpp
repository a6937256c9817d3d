// The telemetry queue as stored text.
#include "core/services/analytics/telemetry_queue.h"

#include <cstdint>
#include <cstdlib>

// Decodes arbitrary bytes into a queue, takes a batch, trims the queue and removes the batch. The
// batch is taken before trimming, so removal may meet events already dropped; the remainder must
// survive encoding unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonArray queue = TelemetryQueue::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QJsonValue& event : queue) {
        if (!event.isObject())
            std::abort(); // only records survive reading
    }
    const QJsonArray batch = TelemetryQueue::oldest(queue, 100);
    TelemetryQueue::keepNewest(queue, 500);
    TelemetryQueue::removeSent(queue, batch);
    if (TelemetryQueue::decode(TelemetryQueue::encode(queue)) != queue)
        std::abort();
    return 0;
}
