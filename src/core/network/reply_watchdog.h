#pragma once

#include "core/network/transport_error.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QNetworkReply;

// Enforces the connect, send and receive time-outs on one reply: connect until the first
// byte of the request leaves, send while the body is uploading (restarted on progress),
// receive from then on (restarted whenever data arrives). An expired phase aborts the reply
// and is remembered, so the caller can tell a time-out from a cancellation. A zero
// duration turns that phase's limit off.
class ReplyWatchdog final : public QObject {
    Q_OBJECT
public:
    ReplyWatchdog(QNetworkReply* reply, std::chrono::milliseconds connectLimit, std::chrono::milliseconds sendLimit,
                  std::chrono::milliseconds receiveLimit);

    std::optional<TransportError::Kind> expired() const { return _expired; }

private:
    enum class Phase { Connecting, Sending, Receiving };
    void enter(Phase phase);
    std::chrono::milliseconds limit() const;
    void onTimeout();

    QNetworkReply* _reply;
    std::chrono::milliseconds _connectLimit;
    std::chrono::milliseconds _sendLimit;
    std::chrono::milliseconds _receiveLimit;
    Phase _phase = Phase::Connecting;
    QTimer _timer;
    QElapsedTimer _sinceActivity;
    std::optional<TransportError::Kind> _expired;
};
