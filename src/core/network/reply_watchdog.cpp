#include "core/network/reply_watchdog.h"

#include <QNetworkReply>

ReplyWatchdog::ReplyWatchdog(QNetworkReply* reply, std::chrono::milliseconds connectLimit, std::chrono::milliseconds sendLimit,
                             std::chrono::milliseconds receiveLimit)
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
    enter(Phase::Connecting);
}

void ReplyWatchdog::enter(Phase phase)
{
    if (_expired || _reply->isFinished())
        return;
    _phase = phase;
    const std::chrono::milliseconds limit = phase == Phase::Connecting ? _connectLimit
                                          : phase == Phase::Sending    ? _sendLimit
                                                                       : _receiveLimit;
    if (limit.count() > 0)
        _timer.start(limit);
    else
        _timer.stop();
}

void ReplyWatchdog::onTimeout()
{
    _expired = _phase == Phase::Connecting ? TransportError::Kind::connectionTimeout
             : _phase == Phase::Sending    ? TransportError::Kind::sendTimeout
                                           : TransportError::Kind::receiveTimeout;
    // Aborting finishes the reply, which resumes the waiting request; doing that from a
    // queued call keeps this object out of the resumed code's way.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
