#pragma once

#include "core/services/desktop/window_controller.h"

#include <QCoroTask>
#include <QSize>

// The window's fixed size in logical pixels.
inline constexpr QSize kWindowSize{1040, 700};

// Applies the window settings once the window can be shown: no system title bar, out of
// full screen, maximised and minimised states, 1040 by 700 centred on the display under
// the pointer, fixed size, title "Tessaro", then shows and focuses it unless it is to
// start hidden behind the tray.
QCoro::Task<> prepareWindow(WindowController& window, bool startHidden = false);
