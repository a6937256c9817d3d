/*
 * Merges a window's frame signal and a repeating timer into one signal, and resumes at most one
 * stored coroutine each time that signal fires.
 */
#include "testing/change_ticker.h"

#include <QQuickWindow>

#include <utility>

ChangeTicker::ChangeTicker(QQuickWindow* window, QObject* parent) : QObject(parent)
{
    if (window)
        connect(window, &QQuickWindow::frameSwapped, this, &ChangeTicker::changed);
    connect(&_timer, &QTimer::timeout, this, &ChangeTicker::changed);
    connect(this, &ChangeTicker::changed, this, &ChangeTicker::_resumeWaiting);
    _timer.start(intervalMs);
}

void ChangeTicker::_resumeWaiting()
{
    // Taken before resuming: the coroutine may wait again, or end, before resume() returns.
    if (const std::coroutine_handle<> waiting = std::exchange(_waiting, {}))
        waiting.resume();
}

void ChangeTicker::release()
{
    // Cleared first, so a tick before the deferred deletion finds nothing to resume.
    _waiting = {};
    _timer.stop();
    deleteLater();
}
