#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

// Says "look again" after every frame the window draws, and on a timer of its own for
// changes that draw nothing (a hidden window, a value behind no binding).
class ChangeTicker : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 50;

    explicit ChangeTicker(QQuickWindow* window, QObject* parent = nullptr);

signals:
    void changed();

private:
    QTimer _timer;
};
