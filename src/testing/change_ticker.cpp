#include "testing/change_ticker.h"

#include <QQuickWindow>

ChangeTicker::ChangeTicker(QQuickWindow* window, QObject* parent) : QObject(parent)
{
    if (window)
        connect(window, &QQuickWindow::frameSwapped, this, &ChangeTicker::changed);
    connect(&_timer, &QTimer::timeout, this, &ChangeTicker::changed);
    _timer.start(intervalMs);
}
