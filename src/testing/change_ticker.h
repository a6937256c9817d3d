#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>

class QQuickWindow;

// Says "look again" after every frame the window draws, and on a timer of its own for
// changes that draw nothing (a hidden window, a value behind no binding). A coroutine
// awaits nextChange(): it is resumed once, at the first change after it began to wait,
// however many changes come before it looks again.
class ChangeTicker : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 50;

    explicit ChangeTicker(QQuickWindow* window, QObject* parent = nullptr);

    struct NextChange {
        ChangeTicker* ticker;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { ticker->_waiting = waiting; }
        void await_resume() const noexcept {}
    };
    NextChange nextChange() { return {this}; }
    // Forgets the waiting coroutine and deletes the ticker once control is back in the event
    // loop: safe from inside its own signal, and from a wait that is dropped while it waits.
    void release();

signals:
    void changed();

private:
    void _resumeWaiting();

    QTimer _timer;
    std::coroutine_handle<> _waiting;
};
