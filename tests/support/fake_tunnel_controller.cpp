/*
 * Plays the controller's side of a protocol of one JSON object per line. Incoming bytes are cut
 * into lines, and each line is recorded, announced by a signal and then answered as scripted for
 * its "op". Stage, blocking and lockdown are shared between answers and events, so a later "stage"
 * request agrees with the last event sent. All of it runs from signals and timers, so the event
 * loop of this object's thread must turn for anything to happen.
 */
#include "support/fake_tunnel_controller.h"

#include <QJsonDocument>
#include <QTimer>

FakeTunnelController::FakeTunnelController(QObject* parent) : QObject(parent)
{
    QObject::connect(&_server, &QLocalServer::newConnection, this, &FakeTunnelController::_onConnection);
    listen();
}

FakeTunnelController::~FakeTunnelController()
{
    shutDown();
}

bool FakeTunnelController::listen()
{
    // A socket file left at this path would make listen() fail.
    QLocalServer::removeServer(socketPath());
    return _server.listen(socketPath());
}

void FakeTunnelController::shutDown()
{
    _server.close();
    // Closing the server only ends listening. Accepted sockets are its children and have to be
    // ended one by one.
    const auto sockets = _server.findChildren<QLocalSocket*>();
    for (QLocalSocket* socket : sockets)
        socket->abort();
    _subscribers.clear();
}

void FakeTunnelController::_onConnection()
{
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        ++_connections;
        // One buffer per connection, kept alive by the lambda that holds it.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            qsizetype newline;
            // A read may bring several requests or part of one: after {"op":"stop"}, a newline and
            // {"op, one line is handled and {"op waits for more.
            while ((newline = buffer->indexOf('\n')) >= 0) {
                const QByteArray line = buffer->left(newline);
                buffer->remove(0, newline + 1);
                _onLine(socket, line);
            }
        });
        // Sockets delete themselves, which is why the lists hold QPointer and test it before each
        // use.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeTunnelController::_onLine(QLocalSocket* socket, const QByteArray& line)
{
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    // Recorded before the behaviour is chosen, so denied, dropped and unanswered requests are
    // counted too. A line that is not a JSON object is recorded as an empty one.
    _requests.append(request);
    Q_EMIT requestReceived(request);
    const QJsonValue id = request.value(QLatin1String("id"));
    const QString op = request.value(QLatin1String("op")).toString();

    // Takes precedence over every script, and answers without delay.
    if (_denyAll) {
        _answer(socket, {{"id", id}, {"ok", false}, {"error", "denied"}}, Behaviour::answer());
        return;
    }
    // An operation without a script gets an immediate "ok".
    const Behaviour behaviour = _behaviours.value(op, Behaviour::answer());
    switch (behaviour.kind) {
    case Behaviour::Kind::Silent: return;
    case Behaviour::Kind::Garbage: socket->write("this is not json\n"); return;
    case Behaviour::Kind::Drop: socket->abort(); return;
    case Behaviour::Kind::Refuse:
        _answer(socket, {{"id", id}, {"ok", false}, {"error", behaviour.error}}, behaviour);
        return;
    // Both build the full answer now, from the present state; _answer() decides whether it is sent
    // or kept.
    case Behaviour::Kind::Answer:
    case Behaviour::Kind::Hold: break;
    }

    QJsonObject answer{{"id", id}, {"ok", true}};
    if (op == QLatin1String("stage")) {
        if (!_stageName.isEmpty())
            answer.insert("stage", _stageName);
        answer.insert("blocking", _blocking);
        answer.insert("lockdown", _lockdown);
    } else if (op == QLatin1String("setLockdown")) {
        // Runs before the answer is written, so subscribers hear of a change first, even when the
        // answer is delayed or held.
        _applyLockdown(request.value(QLatin1String("enabled")).toBool(false));
        answer.insert("blocking", _blocking);
        answer.insert("lockdown", _lockdown);
    } else if (op == QLatin1String("stats")) {
        if (!_counters) {
            _answer(socket, {{"id", id}, {"ok", false}, {"error", "no tunnel"}}, behaviour);
            return;
        }
        answer.insert("rxBytes", _counters->first);
        answer.insert("txBytes", _counters->second);
    } else if (op == QLatin1String("subscribe")) {
        // From here on events can reach this socket, even ahead of its own delayed or held answer.
        _subscribers.append(socket);
    }
    _answer(socket, answer, behaviour);
    // These follow the call to _answer(), not the actual sending: if the "start" answer is delayed
    // by 50 ms, a stage set for 20 ms goes out before it.
    if (op == QLatin1String("subscribe"))
        Q_EMIT subscribed();
    else if (op == QLatin1String("start"))
        _play(_startStages);
    else if (op == QLatin1String("stop"))
        _play(_stopStages);
}

void FakeTunnelController::_answer(QLocalSocket* socket, QJsonObject answer, const Behaviour& behaviour)
{
    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    if (behaviour.kind == Behaviour::Kind::Hold) {
        _held.append({socket, line});
        return;
    }
    if (behaviour.delayMs <= 0) {
        socket->write(line);
        return;
    }
    // With the socket as context, the timer is dropped if the socket is deleted first.
    QTimer::singleShot(behaviour.delayMs, socket, [socket, line] { socket->write(line); });
}

void FakeTunnelController::releaseHeld()
{
    // The list is emptied before writing, so each held answer is sent at most once.
    const auto held = std::exchange(_held, {});
    for (const auto& [socket, line] : held)
        if (socket)
            socket->write(line);
}

void FakeTunnelController::_play(QList<TimedStage> stages)
{
    int at = 0;
    // Delays add up: steps of 0, 20 and 30 ms fire at 0, 20 and 50 ms. A later script does not
    // cancel these timers, so a stop can overlap the rest of a start.
    for (const TimedStage& stage : stages) {
        at += stage.afterMs;
        QTimer::singleShot(at, this, [this, stage] { sendStage(stage.name, stage.blocking); });
    }
}

void FakeTunnelController::_applyLockdown(bool on)
{
    // Setting the same value again sends no event.
    if (on == _lockdown)
        return;
    _lockdown = on;
    // While "disconnected", switching lockdown on sends blocking true and switching it off sends
    // false. While "connected", blocking keeps its value.
    const bool tunnelDown = _stageName == QLatin1String("disconnected") || _stageName == QLatin1String("noConnection");
    sendStage(_stageName, tunnelDown ? on : _blocking);
}

void FakeTunnelController::sendStage(const QString& name, bool blocking)
{
    _stageName = name;
    _blocking = blocking;
    const QJsonObject event{{"event", "stage"}, {"stage", name}, {"blocking", blocking}, {"lockdown", _lockdown}};
    sendToSubscribers(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}

void FakeTunnelController::sendToSubscribers(const QByteArray& bytes)
{
    for (const auto& socket : std::as_const(_subscribers))
        if (socket)
            socket->write(bytes);
}

void FakeTunnelController::dropSubscribers()
{
    for (const auto& socket : std::as_const(_subscribers))
        if (socket)
            socket->abort();
    _subscribers.clear();
}

int FakeTunnelController::subscriberCount() const
{
    int n = 0;
    // A closed socket stays in the list until it is deleted, so its state has to be checked as
    // well.
    for (const auto& socket : _subscribers)
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            ++n;
    return n;
}

int FakeTunnelController::count(const QString& op) const
{
    int n = 0;
    for (const QJsonObject& request : _requests)
        if (request.value(QLatin1String("op")) == op)
            ++n;
    return n;
}

QJsonObject FakeTunnelController::last(const QString& op) const
{
    // Searches from the newest request back; an empty object means there was none.
    for (auto it = _requests.crbegin(); it != _requests.crend(); ++it)
        if (it->value(QLatin1String("op")) == op)
            return *it;
    return {};
}
