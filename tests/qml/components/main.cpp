/*
 * Prepares the QML engine that Qt Quick Test hands over: once Setup's slot has run, the components
 * under test find their imports, the application's state and a theme that follows it.
 */
#include "config/bloc/app_state.h"
#include "core/app/app_services.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"

#include <QCoroQml>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The application's services, state and theme, as start-up and the root component set
// them up.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QCoro::Qml::registerTypes();
        AppFonts::instance();
        _state = std::make_unique<AppState>(AppState::Services::of(_services));
        _state->attachTo(*engine);
        AppTheme::instance().follow(_state->themeCubit());
    }

private:
    // Declared before _state, which is built on these services, so it is destroyed after it.
    AppServices _services;
    std::unique_ptr<AppState> _state;
};

QUICK_TEST_MAIN_WITH_SETUP(components, Setup)
#include "main.moc"
