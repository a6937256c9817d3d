// The yardstick: the smallest Qt Quick window, one rectangle, built like the client.
#include "bench_probe.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

// Reports time and CPU used up to the first swapped frame, then peak memory 200 ms later, and
// quits. All of it hangs on frameSwapped, so it needs the window shown and the event loop running.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1040, 700);
    window.setColor(Qt::black);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&] {
        QTextStream(stdout) << "first-frame-ms " << msSinceProcessStart() << "\n"
                            << "first-frame-cpu-ms " << cpuMs() << "\n";
        QTimer::singleShot(200, &app, [] {
            QTextStream(stdout) << "peak-rss-kib " << peakRssKiB() << "\n";
            QCoreApplication::quit();
        });
        // Otherwise each later frame would report again.
        QObject::disconnect(&window, &QQuickWindow::frameSwapped, nullptr, nullptr);
    });
    window.show();
    return app.exec();
}
