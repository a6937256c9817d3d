/*
 * Converts the telemetry queue between its stored text and a JSON array, and edits it at both
 * ends. The functions keep no state: the caller owns the queue, and keepNewest() and removeSent()
 * change it in place. join() over the result of encodeEach() gives the text encode() would, so a
 * caller can keep the encoded events beside the queue and replace only what changed.
 */
#include "core/services/analytics/telemetry_queue.h"

#include "core/services/auth/session_store.h"

#include <QJsonDocument>

#include <algorithm>

QJsonArray TelemetryQueue::decode(const QByteArray& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isArray())
        return {};
    QJsonArray queue = doc.array();
    // Runs backwards so that a removal does not shift the elements still to be checked.
    for (qsizetype i = queue.size() - 1; i >= 0; --i) {
        if (!queue.at(i).isObject())
            queue.removeAt(i);
    }
    return queue;
}

QByteArray TelemetryQueue::encode(const QJsonArray& queue)
{
    return QJsonDocument(queue).toJson(QJsonDocument::Compact);
}

QByteArray TelemetryQueue::encodeEvent(const QJsonObject& event)
{
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QList<QByteArray> TelemetryQueue::encodeEach(const QJsonArray& queue)
{
    QList<QByteArray> out;
    out.reserve(queue.size());
    for (const QJsonValue& event : queue)
        out.append(encodeEvent(event.toObject()));
    return out;
}

QByteArray TelemetryQueue::join(const QList<QByteArray>& encodedEvents)
{
    // Two brackets and a comma between neighbours: three events need 2 + 2 bytes besides their own
    // text. The max() keeps an empty list from counting -1 commas.
    qsizetype size = 2 + std::max<qsizetype>(encodedEvents.size() - 1, 0);
    for (const QByteArray& e : encodedEvents)
        size += e.size();
    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (qsizetype i = 0; i < encodedEvents.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(encodedEvents[i]);
    }
    out.append(']');
    return out;
}

QJsonObject TelemetryQueue::event(const QString& name, const QDateTime& occurredAt, const QJsonObject& properties)
{
    // QJsonObject keeps keys sorted, which is also the record's order: name, occurredAt,
    // properties.
    QJsonObject record{{QStringLiteral("name"), name},
                       {QStringLiteral("occurredAt"), SessionStore::isoText(occurredAt.toUTC())}};
    if (!properties.isEmpty())
        record.insert(QStringLiteral("properties"), properties);
    return record;
}

void TelemetryQueue::keepNewest(QJsonArray& queue, int limit)
{
    while (queue.size() > limit)
        queue.removeFirst();
}

QJsonArray TelemetryQueue::oldest(const QJsonArray& queue, int count)
{
    QJsonArray batch;
    for (qsizetype i = 0; i < queue.size() && i < count; ++i)
        batch.append(queue.at(i));
    return batch;
}

qsizetype TelemetryQueue::removeSent(QJsonArray& queue, const QJsonArray& batch)
{
    // The queue only grows at the back and loses events at the front, so it now starts
    // with the batch minus its first `skipped` events. Find the smallest such offset.
    const qsizetype n = batch.size();
    // With batch [A, B, C] and queue [B, C, D], offset 0 fails on A against B; offset 1 matches B
    // and C, so two events go and D stays.
    for (qsizetype skipped = 0; skipped < n; ++skipped) {
        const qsizetype remaining = n - skipped;
        // A remainder longer than the queue cannot match, and skipping it keeps queue.at(i) within
        // range.
        if (remaining > queue.size())
            continue;
        bool aligned = true;
        for (qsizetype i = 0; i < remaining && aligned; ++i)
            aligned = queue.at(i) == batch.at(skipped + i);
        if (aligned) {
            for (qsizetype i = 0; i < remaining; ++i)
                queue.removeFirst();
            return remaining;
        }
    }
    return 0;
}
