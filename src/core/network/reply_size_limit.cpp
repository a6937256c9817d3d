#include "core/network/reply_size_limit.h"

#include <QNetworkReply>

#include <algorithm>

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes) : _reply(reply), _maxBytes(maxBytes)
{
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { check(std::max(received, total)); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { check(_reply->bytesAvailable()); });
}

void ReplySizeLimit::check(qint64 bytes)
{
    if (_exceeded || bytes <= _maxBytes || _reply->isFinished())
        return;
    _exceeded = true;
    // Aborting finishes the reply and resumes whoever waits for it; from a queued call, so
    // that this object is not in the middle of its own slot when that code deletes it.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
