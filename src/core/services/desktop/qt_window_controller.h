/*
 * Declares the controller that creates, owns and deletes a single QQuickWindow. The operations on
 * the window belong between initialize() and destroy(). Two flags carry state between calls: one
 * lets the event filter hold back a close, the other remembers the last reported visibility.
 */
#pragma once

#include "core/services/desktop/window_controller.h"

#include <QPointer>
#include <QQuickWindow>

// The window controller over a Qt Quick window it creates: frameless, its close requests
// filtered while prevent-close is on.
class QtWindowController final : public WindowController {
    Q_OBJECT
public:
    explicit QtWindowController(QObject* parent = nullptr);
    ~QtWindowController() override;

    // Null before initialize() and after destroy(); the controller keeps ownership.
    QQuickWindow* window() const { return _window; }

    QCoro::Task<> initialize() override;
    QCoro::Task<> waitUntilReadyToShow() override;
    void setTitleBarHidden(bool hidden) override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    bool isMaximized() const override;
    void unmaximize() override;
    bool isMinimized() const override;
    void restore() override;
    void setSize(QSize size) override;
    void centerOnPointerScreen() override;
    void setMinimumSize(QSize size) override;
    void setMaximumSize(QSize size) override;
    void setTitle(const QString& title) override;
    void setResizable(bool on) override;
    void setMaximizable(bool on) override;
    void show() override;
    void focus() override;
    void hide() override;
    void minimize() override;
    void setPreventClose(bool on) override;
    void startDragging() override;
    void destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reportShown();

    // Turns null by itself when the window is deleted elsewhere, so the destructor does not delete
    // it twice.
    QPointer<QQuickWindow> _window;
    bool _preventClose = false;
    // Starts as not shown, so hiding a window that was never shown emits nothing.
    bool _lastShown = false;
};
