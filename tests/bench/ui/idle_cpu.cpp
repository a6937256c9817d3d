// CPU use of the shell shown and idle, then hidden to the tray, each over a stretch of real
// time (BENCH_SHOWN_S, default 10; BENCH_HIDDEN_S, default 30).
#include "bench_probe.h"
#include "core/render/scene_graph_backend.h"
#include "signed_in_shell.h"

#include <QApplication>
#include <QQuickStyle>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    selectSceneGraphBackend(QApplication::arguments());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const int shownS =
        qEnvironmentVariableIntValue("BENCH_SHOWN_S") > 0 ? qEnvironmentVariableIntValue("BENCH_SHOWN_S") : 10;
    const int hiddenS =
        qEnvironmentVariableIntValue("BENCH_HIDDEN_S") > 0 ? qEnvironmentVariableIntValue("BENCH_HIDDEN_S") : 30;

    SignedInShell shell;

    cpuPercentOver(app, 2); // settle: first frames, fonts, caches
    const double shown = cpuPercentOver(app, shownS);
    shell.window.hide();
    const double hidden = cpuPercentOver(app, hiddenS);

    QTextStream out(stdout);
    out << QString("ui idle cpu: shown %1 % of a core over %2 s; hidden to the tray %3 % over %4 s (goal <= 0.5 %)\n")
               .arg(shown, 0, 'f', 3)
               .arg(shownS)
               .arg(hidden, 0, 'f', 3)
               .arg(hiddenS);
    return 0;
}
