#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

// The QObject side of every state holder: one change signal for QML bindings and C++
// listeners. The typed state lives in Cubit<State>.
class StateHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isClosed() const { return _closed; }
    // After close() no further state is emitted; a holder that listens to others stops here.
    virtual void close() { _closed = true; }

    // Number of event handlers still running (a Bloc's; a Cubit has none).
    int pendingHandlers() const { return _pending; }

    // Completes when no handler is running.
    QCoro::Task<> settled()
    {
        while (_pending > 0)
            co_await qCoro(this, &StateHolder::handlersIdle);
    }

signals:
    void stateChanged();
    // A Bloc's last running handler has finished.
    void handlersIdle();

protected:
    bool _closed = false;
    int _pending = 0;
};
