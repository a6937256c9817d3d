// The client's window with the root component, built the way start-up builds it, timed to
// its first frame. With --screenshot PREFIX it also saves the shell in both themes.
#include "bench_probe.h"
#include "config/bloc/app_state.h"
#include "core/render/scene_graph_backend.h"
#include "core/theme/theme_cubit.h"
#include "signed_in_shell.h"

#include <QApplication>
#include <QQuickStyle>
#include <QTextStream>
#include <QTimer>

// Builds the shell, then lets a chain of callbacks do the rest: the first swapped frame prints the
// timings, and a timer prints peak memory and either quits or goes on to the screenshots. Each
// step starts the next, so the event loop runs between them and the window can keep drawing.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    selectSceneGraphBackend(QApplication::arguments());
    // The style has to be set before any Qt Quick Controls are loaded, hence before the shell is
    // built.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--screenshot"));
    // Index 0 is the program's name and -1 means the option is absent.
    const QString prefix = at > 0 ? args.value(at + 1) : QString();
    const QString location = args.contains(QStringLiteral("--location")) ? args.value(args.indexOf("--location") + 1)
                                                                         : QStringLiteral("/home");

    SignedInShell shell(location);
    QtWindowController& window = shell.window;

    QObject::connect(window.window(), &QQuickWindow::frameSwapped, &app, [&] {
        QObject::disconnect(window.window(), &QQuickWindow::frameSwapped, nullptr, nullptr);
        QTextStream(stdout) << "first-frame-ms " << msSinceProcessStart() << "\n"
                            << "first-frame-cpu-ms " << cpuMs() << "\n";
        QTimer::singleShot(prefix.isEmpty() ? 200 : 900, &app, [&] {
            // Read before any grab, so the screenshot images do not count towards the peak.
            QTextStream(stdout) << "peak-rss-kib " << peakRssKiB() << "\n";
            if (prefix.isEmpty()) {
                QCoreApplication::quit();
                return;
            }
            window.window()->grabWindow().save(prefix + "-dark.png");
            shell.root.state().themeCubit()->setLight();
            QTimer::singleShot(900, &app, [&] {
                window.window()->grabWindow().save(prefix + "-light.png");
                QCoreApplication::quit();
            });
        });
    });
    return app.exec();
}
