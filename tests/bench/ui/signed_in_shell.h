#pragma once

#include "config/routes/app_router.h"
#include "config/tessaro_app.h"
#include "core/app/app_services.h"
#include "core/services/desktop/qt_window_controller.h"
#include "core/services/desktop/window_preparation.h"
#include "core/theme/motion.h"

#include <QCoroTask>
#include <QQuickWindow>

#include <optional>

// The client's window with the root component, built the way start-up builds it, showing
// `location` as a signed-in user sees it (the shell is behind the sign-in). Animations
// follow the window being shown, as in the program. The shell builds over `given` services when
// given (a benchmark's stand-ins), else over services of its own.
struct SignedInShell {
    explicit SignedInShell(const QString& location = QStringLiteral("/home"), AppServices* given = nullptr)
        : services(given ? *given : ownServices.emplace())
    {
        QObject::connect(&window, &WindowController::shownChanged, &Motion::instance(), &Motion::setWindowShown);
        AppRouter::routes().setStateSource([] { return GuardState{true, true, false, false}; });
        AppRouter::routes().go(location);
        root.show(window.window());
    }

    QtWindowController window;
    QCoro::Task<> initialized = window.initialize();
    QCoro::Task<> prepared = prepareWindow(window);
    std::optional<AppServices> ownServices;
    AppServices& services;
    TessaroApp root{services};
};
