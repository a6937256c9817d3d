/*
 * Brings a window from whatever state it is in to one fixed look, and shows it last.
 */
#include "core/services/desktop/window_preparation.h"

QCoro::Task<> prepareWindow(WindowController& window, bool startHidden)
{
    co_await window.waitUntilReadyToShow();
    window.setTitleBarHidden(true);
    // These states are left first, so that size and position apply to a normal window.
    if (window.isFullScreen())
        window.setFullScreen(false);
    if (window.isMaximized())
        window.unmaximize();
    if (window.isMinimized())
        window.restore();
    window.setSize(kWindowSize);
    // Centring reads the current size, so it follows setSize().
    window.centerOnPointerScreen();
    window.setMinimumSize(kWindowSize);
    window.setMaximumSize(kWindowSize);
    window.setTitle(QStringLiteral("Tessaro"));
    window.setResizable(false);
    window.setMaximizable(false);
    if (window.isMinimized())
        window.restore();
    if (startHidden)
        co_return;
    window.show();
    window.focus();
}
