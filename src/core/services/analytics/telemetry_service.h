#pragma once

#include "tessaro/clock.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// Product events ("app.opened", "servers.selected", "vpn.connected", …) recorded at once
// in a persistent queue in the local store, and sent to the API in batches while a user
// is signed in. Recording never fails and never makes the caller wait for the network;
// nothing is lost offline, signed out, or when a batch fails.
class TelemetryService : public QObject {
    Q_OBJECT
public:
    static constexpr int maxQueuedEvents = 500;
    static constexpr int maxBatchSize = 100;
    static constexpr std::chrono::milliseconds defaultFlushInterval{30000};

    // The application's own, held by AppServices.
    static TelemetryService& instance();

    explicit TelemetryService(std::chrono::milliseconds flushInterval = defaultFlushInterval,
                              const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Appends the event (and `properties` when not empty) to the queue, keeping the newest
    // 500, and completes when the queue is written. Never throws; callers need not wait.
    QCoro::Task<> track(QString name, QJsonObject properties = {});
    // (Re)starts the periodic flush; the first flush comes one interval after the start.
    void start();
    // Sends the oldest events (up to 100) when signed in and nothing else is in flight.
    // Never throws.
    QCoro::Task<> flush();

    // The queued events, oldest first, as stored (unreadable entries count as none).
    QList<QJsonObject> queuedEvents() const;
    bool isFlushing() const { return _flushing; }

private:
    QJsonArray _queue() const;
    // The compact JSON of each event of the queue the last _queue() call returned, in order.
    QList<QByteArray> _encodedQueue() const;
    QCoro::Task<> _save(QJsonArray queue, QList<QByteArray> encoded);
    QCoro::Task<> _send(QJsonArray batch);

    std::chrono::milliseconds _flushInterval;
    const Clock& _clock;
    std::unique_ptr<QTimer> _timer;
    bool _flushing = false;
    // The last queue text read or written with its decoded form, so that a burst of
    // events decodes the stored text once rather than at every call.
    mutable QString _cachedText;
    mutable QJsonArray _cachedQueue;
    // Each cached event's text, so that recording an event encodes that event alone; none
    // until needed after a decode.
    mutable std::optional<QList<QByteArray>> _cachedEncoded;
};
