#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>

// The desktop window as the program drives it. A Qt implementation drives a real
// window; tests use a recording double. While prevent-close is on, a close request of the
// system becomes `closeRequested` and the window stays.
class WindowController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> initialize() = 0;
    // Completes once the window can be shown.
    virtual QCoro::Task<> waitUntilReadyToShow() = 0;

    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isMaximized() const = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    virtual void setSize(QSize size) = 0;
    // Centres the window in the visible work area of the display under the pointer
    // (the primary display when no display holds it).
    virtual void centerOnPointerScreen() = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setMaximumSize(QSize size) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setResizable(bool on) = 0;
    virtual void setMaximizable(bool on) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void setPreventClose(bool on) = 0;
    // Moves the window with the pointer until the button is released.
    virtual void startDragging() = 0;
    // Destroys the window; the program ends with it.
    virtual void destroy() = 0;

signals:
    void closeRequested();
    // Shown and not minimised, or not.
    void shownChanged(bool shown);
};
