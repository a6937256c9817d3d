#include "core/network/reply_watchdog.h"

#include <QNetworkReply>

ReplyWatchdog::ReplyWatchdog(QNetworkReply* reply, std::chrono::milliseconds connectLimit,
                             std::chrono::milliseconds sendLimit, std::chrono::milliseconds receiveLimit)
    : _reply(reply), _connectLimit(connectLimit), _sendLimit(sendLimit), _receiveLimit(receiveLimit)
{
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &ReplyWatchdog::onTimeout);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0 && _phase != Phase::Receiving)
            enter(Phase::Sending);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::Receiving); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::Receiving); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { enter(Phase::Receiving); });
    connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
    _sinceActivity.start();
    if (_connectLimit.count() > 0)
        _timer.start(_connectLimit);
}

std::chrono::milliseconds ReplyWatchdog::limit() const
{
    return _phase == Phase::Connecting ? _connectLimit : _phase == Phase::Sending ? _sendLimit : _receiveLimit;
}

void ReplyWatchdog::enter(Phase phase)
{
    if (_expired || _reply->isFinished())
        return;
    _sinceActivity.start();
    // Progress within a phase only moves the mark; the timer re-arms itself when it fires,
    // which keeps a chatty download from re-registering a timer for every chunk.
    if (phase == _phase && _timer.isActive())
        return;
    _phase = phase;
    if (limit().count() > 0)
        _timer.start(limit());
    else
        _timer.stop();
}

void ReplyWatchdog::onTimeout()
{
    const qint64 remaining = limit().count() - _sinceActivity.elapsed();
    if (remaining > 0) {
        _timer.start(std::chrono::milliseconds(remaining));
        return;
    }
    _expired = _phase == Phase::Connecting ? TransportError::Kind::connectionTimeout
        : _phase == Phase::Sending         ? TransportError::Kind::sendTimeout
                                           : TransportError::Kind::receiveTimeout;
    // Aborting finishes the reply, which resumes the waiting request; doing that from a
    // queued call keeps this object out of the resumed code's way.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
