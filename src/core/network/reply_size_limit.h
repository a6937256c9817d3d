#pragma once

#include <QObject>

class QNetworkReply;

// Ends a reply whose answer grows past `maxBytes`: at once when its declared length is
// larger, else as soon as the bytes received (or waiting to be read, after decompression)
// pass it. The overrun is remembered, so the caller can tell it from a cancellation.
class ReplySizeLimit final : public QObject {
    Q_OBJECT
public:
    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes);

    bool exceeded() const { return _exceeded; }
    qint64 maxBytes() const { return _maxBytes; }

private:
    void check(qint64 bytes);

    QNetworkReply* _reply;
    qint64 _maxBytes;
    bool _exceeded = false;
};
