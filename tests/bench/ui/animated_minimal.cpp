// The yardstick for the animated scene: a bare Qt Quick window of the client's size with
// the turning orbit in its middle. Prints the share of a core it uses while shown.
#include "animated_scene.h"
#include "bench_probe.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QString backend = forceBackend(app.arguments());
    QQuickWindow window;
    window.resize(1040, 700);
    window.setColor(QColor::fromRgba(0xFF0A0B0A));
    window.contentItem()->setSize(window.size());
    QQmlEngine engine;
    addTurningOrbit(engine, window.contentItem(), {}, "true");
    window.show();

    cpuPercentOver(app, 2); // settle: first frames and caches
    const double cpu = cpuPercentOver(app, benchSeconds());
    QTextStream(stdout) << "backend " << (backend.isEmpty() ? QStringLiteral("default") : backend) << "\n"
                        << "cpu-percent " << cpu << "\n";
    return 0;
}
