#include "config/app_services.h"
#include "config/bloc/app_bloc_providers.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_cubit.h"

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(TessaroPlugin)

// The application's services, state holders and theme, as start-up and the root component
// set them up.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        AppFonts::instance();
        _scope = std::make_unique<BlocScope>(AppBlocProviders::providers());
        BlocScope::setCurrent(_scope.get());
        AppTheme::instance().follow(&_scope->get<ThemeCubit>());
    }

private:
    AppServices _services;
    std::unique_ptr<BlocScope> _scope;
};

QUICK_TEST_MAIN_WITH_SETUP(components, Setup)
#include "main.moc"
