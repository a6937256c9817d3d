/*
 * Reads the options, starts the panel and runs the event loop. The exit status is 0 after help, 2
 * for a bad command line and 1 when the panel cannot start.
 */
#include "panel.h"
#include "stop_signals.h"
#include "tessaro/clock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-devpanel"));

    QString error;
    QString help;
    const auto options = PanelOptions::parse(QCoreApplication::arguments(), &error, &help);
    if (!options) {
        // No options and no error means that help was asked for.
        if (error.isEmpty()) {
            std::fputs(qPrintable(help), stdout);
            return 0;
        }
        std::fprintf(stderr, "tessaro-devpanel: %s\n", qPrintable(error));
        return 2;
    }
    StopSignals stopSignals;
    Panel panel(*options, Clock::system());
    if (!panel.start(&error)) {
        std::fprintf(stderr, "tessaro-devpanel: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
