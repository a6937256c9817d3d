#pragma once

#include <QObject>

// The QObject side of every state holder: one change signal for QML bindings and C++
// listeners. The typed state lives in Cubit<State>.
class StateHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isClosed() const { return _closed; }
    // After close() no further state is emitted.
    void close() { _closed = true; }

signals:
    void stateChanged();
    // A Bloc's last running handler has finished.
    void handlersIdle();

protected:
    bool _closed = false;
};
