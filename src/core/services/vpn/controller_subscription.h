#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <chrono>

// The one long-lived connection that receives the controller's stage events. It keeps
// itself up: when the controller is missing, refuses, goes away or sends something that
// is not its protocol, the connection is dropped and tried again after `retryInterval`.
class ControllerSubscription : public QObject {
    Q_OBJECT
public:
    ControllerSubscription(QString socketPath, std::chrono::milliseconds answerTimeout,
                           std::chrono::milliseconds retryInterval, QObject* parent = nullptr);
    ~ControllerSubscription() override;

    void start();
    bool isSubscribed() const { return _state == State::Subscribed; }
    // Connected or connecting, waiting for the controller's answer to subscribe.
    bool isTrying() const { return _state == State::Connecting || _state == State::AwaitingAnswer; }
    // Tries again now instead of at the end of the retry interval (a start is about to
    // be sent and its stages must not go unseen).
    void retryNow();

signals:
    // A stage name as the controller sent it, and whether traffic outside the tunnel is
    // blocked at that moment against the user's wish (ControllerLine::unwantedBlocking).
    void stageEvent(const QString& name, bool blocking);
    // The subscription was accepted; `resumed` is true when an earlier one had been lost
    // or the controller had been unreachable, so stages may have changed unseen.
    void established(bool resumed);
    // The controller became unreachable or refused the subscription; once per loss.
    void lost();
    // Every attempt to subscribe ends with this: accepted, or dropped to be tried again.
    void attemptEnded(bool subscribed);

private:
    enum class State { Idle, Connecting, AwaitingAnswer, Subscribed, Waiting };

    void _connect();
    void _onReadyRead();
    void _drop(const char* why);

    QString _socketPath;
    std::chrono::milliseconds _answerTimeout;
    QLocalSocket _socket;
    QTimer _answerTimer;
    QTimer _retryTimer;
    QByteArray _buffer;
    State _state = State::Idle;
    qint64 _requestId = 0;
    bool _everSubscribed = false;
    bool _lossLogged = false;
};
