#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// A scriptable tunnel controller for client tests: a real local socket server speaking
// the controller's line protocol in a private temporary directory.
//
//   FakeTunnelController controller;
//   controller.onStart({{"connecting", 0}, {"connected", 20}}); // stages after the answer
//   controller.script("stop", FakeTunnelController::Behaviour::refuse("no tunnel"));
//   TunnelControllerClient client(controller.socketPath(), 200ms);
class FakeTunnelController : public QObject {
    Q_OBJECT
public:
    // How one operation is answered.
    struct Behaviour {
        enum class Kind { Answer, Refuse, Silent, Garbage, Drop, Hold };
        Kind kind = Kind::Answer;
        QString error;   // Refuse: the reason sent
        int delayMs = 0; // Answer and Refuse: answer after this much event-loop time

        static Behaviour answer(int delayMs = 0) { return {Kind::Answer, {}, delayMs}; }
        static Behaviour refuse(QString error, int delayMs = 0) { return {Kind::Refuse, std::move(error), delayMs}; }
        static Behaviour silent() { return {Kind::Silent, {}, 0}; }
        static Behaviour garbage() { return {Kind::Garbage, {}, 0}; }
        static Behaviour drop() { return {Kind::Drop, {}, 0}; }
        // Answers as Answer does, but only when the test calls releaseHeld().
        static Behaviour hold() { return {Kind::Hold, {}, 0}; }
    };

    // A stage event sent `afterMs` after the previous step of a script.
    struct TimedStage {
        QString name;
        int afterMs = 0;
        bool blocking = false;
    };

    explicit FakeTunnelController(QObject* parent = nullptr);
    ~FakeTunnelController() override;

    QString socketPath() const { return _dir.filePath(QStringLiteral("tunneld.sock")); }

    // Stops listening and closes every connection (the controller went away) / listens again.
    void shutDown();
    bool listen();

    void script(const QString& op, Behaviour behaviour) { _behaviours.insert(op, behaviour); }
    // Answers every request with {"ok":false,"error":"denied"}.
    void setDenyAll(bool deny) { _denyAll = deny; }
    // Stage events sent after a start request was answered (sent from the subscriptions).
    void onStart(QList<TimedStage> stages) { _startStages = std::move(stages); }
    // Stage events sent after a stop request was answered.
    void onStop(QList<TimedStage> stages) { _stopStages = std::move(stages); }

    // The name answered to "stage" (also updated by every stage event sent); empty text
    // makes the answer carry no stage.
    void setStageName(QString name, bool blocking = false)
    {
        _stageName = std::move(name);
        _blocking = blocking;
    }
    QString stageName() const { return _stageName; }
    bool blocking() const { return _blocking; }
    // The lockdown answered to "stage" and carried by stage events; "setLockdown" sets it
    // and, with no tunnel up, makes the blocking follow it (announced to the subscribers).
    void setLockdown(bool on) { _lockdown = on; }
    bool lockdown() const { return _lockdown; }
    // The counters answered to "stats"; none makes "stats" refuse with "no tunnel".
    void setCounters(std::optional<std::pair<qint64, qint64>> counters) { _counters = counters; }

    // Sends every answer held back so far.
    void releaseHeld();

    // Sends a stage event to every subscriber now, with `blocking` (also answered to
    // "stage" from then on).
    void sendStage(const QString& name, bool blocking = false);
    // Sends raw bytes to every subscriber (garbage, partial lines).
    void sendToSubscribers(const QByteArray& bytes);
    // Closes every subscription connection; the controller keeps listening.
    void dropSubscribers();
    int subscriberCount() const;
    // Connections accepted so far.
    int connectionCount() const { return _connections; }

    // Every request received, in order, as parsed.
    const QList<QJsonObject>& requests() const { return _requests; }
    int count(const QString& op) const;
    QJsonObject last(const QString& op) const;
    void clearRequests() { _requests.clear(); }

signals:
    void requestReceived(const QJsonObject& request);
    void subscribed();

private:
    void _onConnection();
    void _onLine(QLocalSocket* socket, const QByteArray& line);
    void _answer(QLocalSocket* socket, QJsonObject answer, const Behaviour& behaviour);
    void _play(QList<TimedStage> stages);
    void _applyLockdown(bool on);

    QTemporaryDir _dir;
    QLocalServer _server{this}; // a child, so that the double can move to another thread whole
    QList<QPointer<QLocalSocket>> _subscribers;
    QHash<QString, Behaviour> _behaviours;
    QList<TimedStage> _startStages;
    QList<TimedStage> _stopStages;
    QString _stageName = QStringLiteral("disconnected");
    bool _blocking = false;
    bool _lockdown = false;
    std::optional<std::pair<qint64, qint64>> _counters;
    bool _denyAll = false;
    int _connections = 0;
    QList<QJsonObject> _requests;
    QList<std::pair<QPointer<QLocalSocket>, QByteArray>> _held;
};
