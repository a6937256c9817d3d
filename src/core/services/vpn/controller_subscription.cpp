/*
 * Keeps one socket subscribed to stage events through a small state machine: connecting, awaiting
 * the answer, subscribed, and waiting after a loss. Socket signals and the answer timer drive it,
 * and failures end in _drop(), which arms the retry timer that leads back to _connect(). The
 * buffer holds bytes not yet split into lines and is emptied at each drop and each new attempt.
 */
#include "core/services/vpn/controller_subscription.h"

#include "core/services/vpn/controller_line.h"
#include "core/utils/logging.h"

ControllerSubscription::ControllerSubscription(QString socketPath, std::chrono::milliseconds answerTimeout,
                                               std::chrono::milliseconds retryInterval, QObject* parent)
    : QObject(parent), _socketPath(std::move(socketPath)), _answerTimeout(answerTimeout)
{
    _answerTimer.setSingleShot(true);
    _answerTimer.setInterval(answerTimeout);
    _retryTimer.setSingleShot(true);
    _retryTimer.setInterval(retryInterval);
    QObject::connect(&_answerTimer, &QTimer::timeout, this, [this] { _drop("no answer to subscribe"); });
    QObject::connect(&_retryTimer, &QTimer::timeout, this, &ControllerSubscription::_connect);
    QObject::connect(&_socket, &QLocalSocket::connected, this, [this] {
        _state = State::AwaitingAnswer;
        _requestId = 1;
        _socket.write(ControllerLine::request(_requestId, QStringLiteral("subscribe")));
    });
    QObject::connect(&_socket, &QLocalSocket::readyRead, this, &ControllerSubscription::_onReadyRead);
    QObject::connect(&_socket, &QLocalSocket::errorOccurred, this, [this] {
        if (_state == State::Connecting)
            _drop("controller unreachable");
        else
            _drop("connection lost");
    });
    QObject::connect(&_socket, &QLocalSocket::disconnected, this, [this] { _drop("connection lost"); });
}

// The socket outlives the timers (members end in reverse order) and would report its
// closing to a half-destroyed object.
ControllerSubscription::~ControllerSubscription()
{
    _socket.disconnect(this);
}

void ControllerSubscription::start()
{
    if (_state == State::Idle)
        _connect();
}

void ControllerSubscription::retryNow()
{
    // Brings a pending retry forward and nothing else: an attempt under way or a live subscription
    // is left alone, and Idle still needs start().
    if (_state != State::Waiting)
        return;
    _retryTimer.stop();
    _connect();
}

void ControllerSubscription::_connect()
{
    // A local socket can report failure from within connectToServer(), so the state must be set
    // first: _drop() ignores calls while Waiting, and no retry would follow.
    _state = State::Connecting;
    _buffer.clear();
    _answerTimer.start();
    _socket.connectToServer(_socketPath);
}

void ControllerSubscription::_onReadyRead()
{
    _buffer += _socket.readAll();
    qsizetype newline;
    // One read may carry the reply and the first events together, so the loop goes on after the
    // state moves from AwaitingAnswer to Subscribed.
    while ((_state == State::AwaitingAnswer || _state == State::Subscribed) && (newline = _buffer.indexOf('\n')) >= 0) {
        const ControllerLine line = ControllerLine::parse(_buffer.left(newline));
        _buffer.remove(0, newline + 1);
        if (line.kind == ControllerLine::Kind::Invalid) {
            _drop("malformed line from controller");
            return;
        }
        if (_state == State::AwaitingAnswer) {
            if (line.kind != ControllerLine::Kind::Reply)
                continue;
            if (!line.ok) {
                _drop(line.error == QLatin1String("denied") ? "subscription denied" : "subscription refused");
                return;
            }
            _answerTimer.stop();
            _state = State::Subscribed;
            // Read before both flags change. _lossLogged makes even a first success count as
            // resumed when earlier attempts had failed.
            const bool resumed = _everSubscribed || _lossLogged;
            _everSubscribed = true;
            if (_lossLogged)
                qCInfo(lcVpn) << "VPN: controller subscription restored";
            _lossLogged = false;
            Q_EMIT established(resumed);
            Q_EMIT attemptEnded(true);
            continue;
        }
        if (line.kind == ControllerLine::Kind::StageEvent)
            Q_EMIT stageEvent(line.stage, line.blocking);
    }
    if (_buffer.size() > ControllerLine::maxLength)
        _drop("line too long from controller");
}

void ControllerSubscription::_drop(const char* why)
{
    // One loss can be reported by several signals; the first moves to Waiting and later ones stop
    // here, so the retry interval is not restarted.
    if (_state == State::Waiting || _state == State::Idle)
        return;
    const bool newLoss = !_lossLogged;
    if (newLoss) {
        qCWarning(lcVpn).noquote() << "VPN: stage events unavailable," << why << "- retrying";
        _lossLogged = true;
    }
    _state = State::Waiting;
    _answerTimer.stop();
    _buffer.clear();
    _socket.blockSignals(true);
    _socket.abort();
    _socket.blockSignals(false);
    _retryTimer.start();
    // Emitted once the state is Waiting and the timer armed, so a handler that calls retryNow()
    // does start an attempt.
    if (newLoss)
        Q_EMIT lost();
    // An accepted subscription that is lost later also ends here, so a listener can see true and
    // then false for one connection.
    Q_EMIT attemptEnded(false);
}
