/*
 * Drives one QQuickWindow through the window interface and reports what happens to it.
 * initialize() creates the window and has to run before the methods that act on it; destroy()
 * deletes it and ends the event loop. An event filter turns close events into closeRequested while
 * prevent-close is on. Visibility changes go through reportShown(), which emits only when the
 * result differs from the last one.
 */
#include "core/services/desktop/qt_window_controller.h"

#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QtWindowController::QtWindowController(QObject* parent) : WindowController(parent)
{
}

QtWindowController::~QtWindowController()
{
    // The pointer is null after destroy(), and deleting null does nothing.
    delete _window;
}

QCoro::Task<> QtWindowController::initialize()
{
    // A second call keeps the existing window, its filter and its connection.
    if (_window)
        co_return;
    _window = new QQuickWindow;
    _window->setColor(QColor::fromRgba(0xFF0A0B0A));
    _window->installEventFilter(this);
    connect(_window, &QWindow::visibilityChanged, this, &QtWindowController::reportShown);
    co_return;
}

QCoro::Task<> QtWindowController::waitUntilReadyToShow()
{
    // A Qt window can be shown as soon as it exists.
    co_return;
}

void QtWindowController::setTitleBarHidden(bool hidden)
{
    Qt::WindowFlags flags = _window->flags();
    flags.setFlag(Qt::FramelessWindowHint, hidden);
    flags.setFlag(Qt::WindowMaximizeButtonHint, false);
    _window->setFlags(flags | Qt::Window);
}

bool QtWindowController::isFullScreen() const
{
    return _window->windowStates() & Qt::WindowFullScreen;
}
void QtWindowController::setFullScreen(bool on)
{
    _window->setWindowStates(on ? _window->windowStates() | Qt::WindowFullScreen
                                : _window->windowStates() & ~Qt::WindowFullScreen);
}
bool QtWindowController::isMaximized() const
{
    return _window->windowStates() & Qt::WindowMaximized;
}
void QtWindowController::unmaximize()
{
    _window->setWindowStates(_window->windowStates() & ~Qt::WindowMaximized);
}
bool QtWindowController::isMinimized() const
{
    return _window->windowStates() & Qt::WindowMinimized;
}
void QtWindowController::restore()
{
    // Only the minimised bit is cleared, so a window that was also maximised comes back maximised.
    _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
}
void QtWindowController::setSize(QSize size)
{
    _window->resize(size);
}

void QtWindowController::centerOnPointerScreen()
{
    // Null when the pointer lies on no display, for example in a gap between two of them.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    _window->setScreen(screen);
    // Half the window size is taken from the centre: on a 1920 by 1040 area at 0,0 the centre is
    // 959,519, so a 1040 by 700 window goes to 439,169.
    _window->setPosition(area.center() - QPoint(_window->width() / 2, _window->height() / 2));
}

void QtWindowController::setMinimumSize(QSize size)
{
    _window->setMinimumSize(size);
}
void QtWindowController::setMaximumSize(QSize size)
{
    _window->setMaximumSize(size);
}
void QtWindowController::setTitle(const QString& title)
{
    _window->setTitle(title);
}

void QtWindowController::setResizable(bool on)
{
    // A window whose minimum and maximum sizes are equal cannot be resized; the fixed
    // size flag tells the window manager as well.
    Qt::WindowFlags flags = _window->flags();
    flags.setFlag(Qt::MSWindowsFixedSizeDialogHint, !on);
    _window->setFlags(flags);
    // Pins the window at the size it has now, so setSize() must come before this call.
    if (!on) {
        _window->setMinimumSize(_window->size());
        _window->setMaximumSize(_window->size());
    }
}

void QtWindowController::setMaximizable(bool on)
{
    Qt::WindowFlags flags = _window->flags();
    flags.setFlag(Qt::WindowMaximizeButtonHint, on);
    _window->setFlags(flags);
}

void QtWindowController::show()
{
    _window->show();
    _window->raise();
    // The visibilityChanged signal may have reported already; the repeated call then finds the
    // same state and emits nothing.
    reportShown();
}

void QtWindowController::focus()
{
    _window->requestActivate();
}

void QtWindowController::hide()
{
    _window->hide();
    reportShown();
}

void QtWindowController::minimize()
{
    _window->showMinimized();
    reportShown();
}

void QtWindowController::setPreventClose(bool on)
{
    _preventClose = on;
}

void QtWindowController::startDragging()
{
    if (!_window->startSystemMove())
        qCDebug(lcDesktop) << "Desktop: the platform cannot move the window";
}

void QtWindowController::destroy()
{
    QQuickWindow* window = _window;
    // Cleared before the delete, so a callback during the deletion finds null: reportShown()
    // counts the window as not shown and eventFilter() no longer matches it.
    _window = nullptr;
    delete window;
    QCoreApplication::quit();
}

void QtWindowController::reportShown()
{
    // A minimised window can still count as visible in Qt, so its state is tested as well.
    const bool shown = _window && _window->isVisible() && !(_window->windowStates() & Qt::WindowMinimized);
    if (shown == _lastShown)
        return;
    // Stored before the signal, so a listener that shows or hides the window is compared with the
    // new state.
    _lastShown = shown;
    Q_EMIT shownChanged(shown);
}

bool QtWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        event->ignore();
        Q_EMIT closeRequested();
        // Returning true keeps the event from the window, which therefore stays open until the
        // listener decides.
        return true;
    }
    return WindowController::eventFilter(watched, event);
}
