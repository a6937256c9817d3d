// CPU of one whole speed test run with its page shown, against the same run with the
// window hidden (no drawing), on a devpanel line of BENCH_DOWN_MBPS down (default 16) and
// BENCH_UP_MBPS up (default 8): about 20 s of needle movement per run. The hidden run is
// what the transfers themselves cost; the difference is the drawing's share.
#include "bench_probe.h"
#include "config/bloc/app_state.h"
#include "config/service_locator.h"
#include "core/render/scene_graph_backend.h"
#include "features/speed_test/presentation/bloc/speed_test_bloc.h"
#include "signed_in_shell.h"
#include "support/devpanel/http_client.h"
#include "support/devpanel/panel_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickStyle>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TessaroPlugin)

namespace {
struct RunCost {
    double cpuMs = 0;
    double wallMs = 0;
};

// Waits for the run under way to end; its CPU and real time.
RunCost measureRun(SpeedTestBloc& bloc, double cpuAtStart, const QElapsedTimer& wall)
{
    QEventLoop loop;
    QObject::connect(&bloc, &SpeedTestBloc::runningChanged, &loop, [&] {
        if (!bloc.running())
            loop.quit();
    });
    if (bloc.running())
        loop.exec();
    return {cpuMs() - cpuAtStart, double(wall.elapsed())};
}

int rate(const char* variable, int fallback)
{
    const int value = qEnvironmentVariableIntValue(variable);
    return value > 0 ? value : fallback;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    PanelProcess panel;
    if (!panel.started()) {
        out << "ui speed test cpu: SKIP, the devpanel did not start: " << panel.failure() << "\n";
        return 0;
    }
    const int down = rate("BENCH_DOWN_MBPS", 16);
    const int up = rate("BENCH_UP_MBPS", 8);
    HttpClient(panel.api()).post(QStringLiteral("/dev/speed-test"), QJsonObject{{"downloadMbps", down}, {"uploadMbps", up}});
    const QString origin = panel.speedTest().toString(QUrl::StripTrailingSlash);
    qputenv("TESSARO_TEST_SPEED_TEST_URL", origin.toUtf8());
    qputenv("TESSARO_TEST_CONNECTIVITY_CHECK_URL", (origin + QStringLiteral("/generate_204")).toUtf8());
    qputenv("TESSARO_TEST_IP_LOOKUP_URL", (panel.ipLookup().toString(QUrl::StripTrailingSlash) + QStringLiteral("/json")).toUtf8());

    selectSceneGraphBackend(QApplication::arguments());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    initServiceLocator(); // as start-up does: the run ends with the round trip's use case
    SignedInShell shell(QStringLiteral("/network-info"));
    SpeedTestBloc& bloc = *shell.root.state().speedTestBloc();
    cpuPercentOver(app, 2); // settle: first frames, fonts, caches

    // Shown: the page starts the run as it appears.
    QElapsedTimer wall;
    double cpu0 = cpuMs();
    wall.start();
    AppRouter::routes().go(QStringLiteral("/speed-test"));
    const RunCost shown = measureRun(bloc, cpu0, wall);
    const double shownDown = bloc.state().downloadRate();
    cpuPercentOver(app, 2); // the needle's last easing

    shell.window.hide();
    cpuPercentOver(app, 1);
    cpu0 = cpuMs();
    wall.restart();
    bloc.startSpeedTest();
    const RunCost hidden = measureRun(bloc, cpu0, wall);

    const double drawing = shown.cpuMs - hidden.cpuMs;
    out << QString("ui speed test cpu (line %1 Mbps down, %2 up; backend chosen at start)\n").arg(down).arg(up);
    out << QString("  run shown:  %1 ms CPU over %2 s (%3 % of a core), download measured %4 Mbps\n")
               .arg(shown.cpuMs, 0, 'f', 0).arg(shown.wallMs / 1000, 0, 'f', 1)
               .arg(shown.cpuMs / shown.wallMs * 100, 0, 'f', 2).arg(shownDown, 0, 'f', 2);
    out << QString("  run hidden: %1 ms CPU over %2 s (%3 % of a core): the transfers alone\n")
               .arg(hidden.cpuMs, 0, 'f', 0).arg(hidden.wallMs / 1000, 0, 'f', 1)
               .arg(hidden.cpuMs / hidden.wallMs * 100, 0, 'f', 2);
    out << QString("  drawing: %1 ms CPU, %2x the transfers (goal < 1x)\n")
               .arg(drawing, 0, 'f', 0).arg(hidden.cpuMs > 0 ? drawing / hidden.cpuMs : 0, 0, 'f', 2);
    return 0;
}
