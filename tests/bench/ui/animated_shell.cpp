// The client's shell on the home screen, shown, with the turning orbit over its middle, and
// the backend chosen as start-up chooses it (or forced with --backend). Prints the share of
// a core it uses while shown.
#include "animated_scene.h"
#include "bench_probe.h"
#include "core/render/scene_graph_backend.h"
#include "signed_in_shell.h"

#include <QApplication>
#include <QQuickStyle>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString backend = forceBackend(app.arguments());
    if (backend.isEmpty())
        backend = selectSceneGraphBackend(app.arguments()) == SceneGraphBackend::Software ? QStringLiteral("software")
                                                                                          : QStringLiteral("opengl");
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    SignedInShell shell;
    addTurningOrbit(shell.root.engine(), shell.root.rootItem(), "import Tessaro.Theme", "Motion.active");

    cpuPercentOver(app, 2); // settle: first frames, fonts, caches
    const double cpu = cpuPercentOver(app, benchSeconds());
    QTextStream(stdout) << "backend " << backend << "\n"
                        << "cpu-percent " << cpu << "\n";
    return 0;
}
