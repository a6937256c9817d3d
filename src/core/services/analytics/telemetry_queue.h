#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The telemetry queue's stored form and the list operations on it: a JSON array of event
// records ({name, occurredAt, properties?}), oldest first.
struct TelemetryQueue {
    // The object elements of the stored text, in order; empty when the text is not a
    // JSON array.
    static QJsonArray decode(const QByteArray& text);
    static QByteArray encode(const QJsonArray& queue);
    // The same text from the compact JSON of each event (encodeEvent), so that a queue that
    // changes by one event is not encoded whole again.
    static QByteArray encodeEvent(const QJsonObject& event);
    static QList<QByteArray> encodeEach(const QJsonArray& queue);
    static QByteArray join(const QList<QByteArray>& encodedEvents);

    // An event record; `properties` is left out when empty. `occurredAt` is UTC ISO-8601
    // with milliseconds and "Z".
    static QJsonObject event(const QString& name, const QDateTime& occurredAt, const QJsonObject& properties);

    // Drops the oldest events so that at most `limit` remain.
    static void keepNewest(QJsonArray& queue, int limit);
    // The oldest `count` events (all when fewer).
    static QJsonArray oldest(const QJsonArray& queue, int count);
    // Removes a batch that was sent from the front of the queue. Events of the batch that
    // were already dropped from the front (the queue overflowed while the batch was in
    // flight) are skipped, so no event that was not sent is removed.
    // Returns how many events were removed.
    static qsizetype removeSent(QJsonArray& queue, const QJsonArray& batch);
};
