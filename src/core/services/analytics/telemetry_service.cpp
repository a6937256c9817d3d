/*
 * Keeps product events in the local store and sends them in batches. track() appends to what
 * _queue() returns and writes it back through _save(); the timer runs flush(), which hands the
 * oldest events to _send(), and that removes them once the post has succeeded. The cached queue
 * and its encoded events must match one for one, so both are always changed together. Between
 * reading the queue and saving it there must be no waiting point, or another call's events would
 * be overwritten.
 */
#include "core/services/analytics/telemetry_service.h"

#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/error/error_text.h"
#include "core/network/api_client.h"
#include "core/network/request_options.h"
#include "core/services/analytics/telemetry_queue.h"
#include "core/services/auth/session_store.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

#include <exception>

namespace {
const QString kQueueKey = QStringLiteral("telemetryQueue");
const QString kEventsPath = QStringLiteral("/api/v1/telemetry/events");
} // namespace

TelemetryService& TelemetryService::instance()
{
    return AppServices::current().get<TelemetryService>();
}

TelemetryService::TelemetryService(std::chrono::milliseconds flushInterval, const Clock& clock, QObject* parent)
    : QObject(parent), _flushInterval(flushInterval), _clock(clock)
{
}

QJsonArray TelemetryService::_queue() const
{
    const QJsonValue stored = LocalStore::instance().get(kQueueKey);
    const QString text = stored.isString() ? stored.toString() : QString();
    // Only this service writes the key, so the text usually is the one last seen.
    if (text.constData() != _cachedText.constData() || text.size() != _cachedText.size()) {
        // Text that shares the cache's buffer never gets here. Equal text in another buffer keeps
        // the decoded queue and only replaces the cached string, so that the next check can be the
        // short one.
        if (text != _cachedText) {
            _cachedQueue = TelemetryQueue::decode(text.toUtf8());
            _cachedEncoded.reset();
        }
        _cachedText = text;
    }
    return _cachedQueue;
}

QList<QByteArray> TelemetryService::_encodedQueue() const
{
    if (!_cachedEncoded)
        _cachedEncoded = TelemetryQueue::encodeEach(_cachedQueue);
    return *_cachedEncoded;
}

QCoro::Task<> TelemetryService::_save(QJsonArray queue, QList<QByteArray> encoded)
{
    const QString text = QString::fromUtf8(TelemetryQueue::join(encoded));
    // The three cached values are set before the write can suspend, so they agree with one another
    // whenever other code runs. If the store ends up holding a different text, the next _queue()
    // notices and decodes that.
    _cachedText = text;
    _cachedQueue = std::move(queue);
    _cachedEncoded = std::move(encoded);
    co_await LocalStore::instance().put(kQueueKey, text);
}

QCoro::Task<> TelemetryService::track(QString name, QJsonObject properties)
{
    std::exception_ptr error;
    try {
        // Read, append and the start of the write happen without a waiting point in
        // between, so concurrent calls never lose each other's events.
        QJsonArray queue = _queue();
        QList<QByteArray> encoded = _encodedQueue();
        const QJsonObject event = TelemetryQueue::event(name, _clock.now(), properties);
        queue.append(event);
        encoded.append(TelemetryQueue::encodeEvent(event));
        TelemetryQueue::keepNewest(queue, maxQueuedEvents);
        // Cuts the same events from the front as keepNewest() did: with 500 queued, the new one
        // makes 501 and both lists lose their first.
        if (encoded.size() > maxQueuedEvents)
            encoded.remove(0, encoded.size() - maxQueuedEvents);
        co_await _save(std::move(queue), std::move(encoded));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qCWarning(lcTelemetry).noquote() << QStringLiteral("Telemetry: could not queue '%1'").arg(name)
                                         << errorText(error);
}

void TelemetryService::start()
{
    // Replacing the timer destroys the previous one and its connection, so a second start() does
    // not double the flushes.
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(_flushInterval);
    connect(_timer.get(), &QTimer::timeout, this,
            [this] { startDetached(flush(), lcTelemetry(), "Telemetry: flush failed"); });
    _timer->start();
}

QCoro::Task<> TelemetryService::flush()
{
    // A timer tick during a slow send ends here; a second flush would read the same oldest events
    // and send them twice.
    if (_flushing)
        co_return;
    if (!SessionStore::instance().isLoggedIn())
        co_return;
    const QJsonArray queue = _queue();
    if (queue.isEmpty())
        co_return;
    _flushing = true;
    std::exception_ptr error;
    try {
        // One batch per flush: 250 queued events take three successful flushes, of 100, 100 and
        // 50.
        co_await guarded(this, _send(TelemetryQueue::oldest(queue, maxBatchSize)));
    } catch (...) {
        // Has to come before `_flushing` is written below, which must not happen once this object
        // is gone.
        rethrowIfOwnerGone();
        error = std::current_exception();
    }
    if (error)
        qCWarning(lcTelemetry).noquote() << "Telemetry: flush failed" << errorText(error);
    // Reached after a logged failure as well, so the next tick tries again with the events still
    // queued.
    _flushing = false;
}

QCoro::Task<> TelemetryService::_send(QJsonArray batch)
{
    QJsonObject body{{QStringLiteral("events"), batch}};
    if (const auto deviceId = SessionStore::instance().deviceId())
        body.insert(QStringLiteral("deviceId"), *deviceId);
    co_await guarded(this, sl.get<ApiClient>().post(kEventsPath, body, RequestOptions::silent()));
    // Events recorded while the batch was in flight stay; so do unsent ones, even when a
    // full queue dropped some of the batch's oldest events meanwhile.
    QJsonArray queue = _queue();
    QList<QByteArray> encoded = _encodedQueue();
    // removeSent() shortens the queue and returns by how much, and the encoded list loses the same
    // number. If 10 events of a batch of 100 were dropped meanwhile, both lose 90.
    encoded.remove(0, TelemetryQueue::removeSent(queue, batch));
    co_await _save(std::move(queue), std::move(encoded));
}

QList<QJsonObject> TelemetryService::queuedEvents() const
{
    QList<QJsonObject> events;
    for (const QJsonValue& v : _queue())
        events.append(v.toObject());
    return events;
}
