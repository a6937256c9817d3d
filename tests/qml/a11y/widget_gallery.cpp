// Shows the shared controls in one window, for the accessibility tree check (on xcb with
// the AT-SPI bridge) and for looking at them: `--screenshot FILE` renders the window once
// and writes it as PNG, `--light` switches to the light theme.
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/motion.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({"screenshot", "Render once into FILE (PNG) and quit.", "FILE"});
    options.addOption({"light", "Use the light theme."});
    options.process(app);

    AppFonts::instance();
    Motion::instance().setReduced(true);
    AppTheme::instance().apply(options.isSet("light") ? ThemeMode::Light : ThemeMode::Dark);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setTitle(QStringLiteral("Widget gallery"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(WIDGET_GALLERY_QML)));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.resize(view.initialSize());
    view.show();

    if (options.isSet("screenshot")) {
        const QString file = options.value("screenshot");
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &app,
            [&] {
                const bool saved = view.grabWindow().save(file);
                if (!saved)
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                app.exit(saved ? 0 : 1);
            },
            Qt::SingleShotConnection);
    }
    return app.exec();
}
