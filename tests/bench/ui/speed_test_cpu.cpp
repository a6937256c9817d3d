// CPU of one whole speed test run with its page shown, against the same run with the
// window hidden (no drawing), on a devpanel line of BENCH_DOWN_MBPS down (default 16) and
// BENCH_UP_MBPS up (default 8): about 20 s of needle movement per run, BENCH_RUNS (default
// 3) pairs of runs. The hidden run is what the transfers themselves cost; the drawing is
// measured as the frames' own CPU, with the difference of the whole runs beside it.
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

#include <algorithm>
#include <vector>

#include <pthread.h>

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
    HttpClient(panel.api())
        .post(QStringLiteral("/dev/speed-test"), QJsonObject{{"downloadMbps", down}, {"uploadMbps", up}});
    const QString origin = panel.speedTest().toString(QUrl::StripTrailingSlash);
    qputenv("TESSARO_TEST_SPEED_TEST_URL", origin.toUtf8());
    qputenv("TESSARO_TEST_CONNECTIVITY_CHECK_URL", (origin + QStringLiteral("/generate_204")).toUtf8());
    qputenv("TESSARO_TEST_IP_LOOKUP_URL",
            (panel.ipLookup().toString(QUrl::StripTrailingSlash) + QStringLiteral("/json")).toUtf8());

    selectSceneGraphBackend(QApplication::arguments());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    initServiceLocator(); // as start-up does: the run ends with the round trip's use case
    SignedInShell shell(QStringLiteral("/network-info"));
    SpeedTestBloc& bloc = *shell.root.state().speedTestBloc();
    cpuPercentOver(app, 2); // settle: first frames, fonts, caches

    // The frames' own CPU on this (the render) thread, from the start of each frame to its end.
    clockid_t mainClock{};
    pthread_getcpuclockid(pthread_self(), &mainClock);
    int frames = 0;
    double frameCpuMs = 0;
    double frameStart = 0;
    QQuickWindow* window = shell.window.window();
    QObject::connect(
        window, &QQuickWindow::beforeFrameBegin, &app, [&] { frameStart = threadCpuMs(mainClock); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, &app,
        [&] {
            ++frames;
            frameCpuMs += threadCpuMs(mainClock) - frameStart;
        },
        Qt::DirectConnection);

    // Runs alternate shown and hidden; a transfer's cost varies from run to run with how
    // the line's bytes arrive, so the figures are the medians.
    const int runs = rate("BENCH_RUNS", 3);
    std::vector<double> shownCpu, hiddenCpu, frameCpu, frameCount;
    double shownDown = 0;
    double wallS = 0;
    for (int i = 0; i < runs; ++i) {
        shell.window.show();
        cpuPercentOver(app, 1);
        frames = 0;
        frameCpuMs = 0;
        QElapsedTimer wall;
        double cpu0 = cpuMs();
        wall.start();
        if (i == 0)
            AppRouter::routes().go(QStringLiteral("/speed-test")); // the page starts the run as it appears
        else
            bloc.startSpeedTest();
        const RunCost shown = measureRun(bloc, cpu0, wall);
        shownCpu.push_back(shown.cpuMs);
        frameCpu.push_back(frameCpuMs);
        frameCount.push_back(frames);
        shownDown = bloc.state().downloadRate();
        wallS = shown.wallMs / 1000;
        cpuPercentOver(app, 2); // the needle's last easing

        shell.window.hide();
        cpuPercentOver(app, 1);
        cpu0 = cpuMs();
        wall.restart();
        bloc.startSpeedTest();
        hiddenCpu.push_back(measureRun(bloc, cpu0, wall).cpuMs);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double shown = median(shownCpu);
    const double hidden = median(hiddenCpu);
    const double drawing = shown - hidden;
    const auto list = [](const std::vector<double>& v) {
        QStringList texts;
        for (const double x : v)
            texts << QString::number(x, 'f', 0);
        return texts.join(QLatin1Char('/'));
    };
    out << QString("ui speed test cpu (line %1 Mbps down, %2 up; backend chosen at start; median of %3 runs of %4 s)\n")
               .arg(down)
               .arg(up)
               .arg(runs)
               .arg(wallS, 0, 'f', 1);
    out << QString("  run shown:  %1 ms CPU (%2), download measured %3 Mbps\n")
               .arg(shown, 0, 'f', 0)
               .arg(list(shownCpu))
               .arg(shownDown, 0, 'f', 2);
    out << QString("  run hidden: %1 ms CPU (%2): the transfers alone\n").arg(hidden, 0, 'f', 0).arg(list(hiddenCpu));
    // The difference of the whole runs is the drawing's share only roughly: a hidden window's
    // event loop wakes for every chunk of the line, a shown one takes several per frame, so
    // the transfers themselves cost more unseen. The frames' own CPU is the drawing measured.
    const double framesCpu = median(frameCpu);
    out << QString("  drawing: %1 ms CPU a run in the frames themselves (%2), %3x the transfers (goal < 1x); "
                   "%4 frames a run\n")
               .arg(framesCpu, 0, 'f', 0)
               .arg(list(frameCpu))
               .arg(hidden > 0 ? framesCpu / hidden : 0, 0, 'f', 2)
               .arg(median(frameCount), 0, 'f', 0);
    out << QString("  whole runs shown less hidden: %1 ms CPU (%2x the transfers)\n")
               .arg(drawing, 0, 'f', 0)
               .arg(hidden > 0 ? drawing / hidden : 0, 0, 'f', 2);
    return 0;
}
