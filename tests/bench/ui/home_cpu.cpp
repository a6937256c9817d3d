// CPU of the home screen on the backend the client chooses: shown and idle (the connect
// button's slow spin), shown and connected (its rings and halo, and the readouts ticking
// every second), and hidden to the tray, each over BENCH_SECONDS of real time (default 30).
// A controller double and a local API stand in for the tunnel, so "connected" is the
// client's own connected state. They run on a thread of their own and their CPU is left
// out of the figures (in use they are another process and a remote server). The local API also serves the catalogue and
// the address lookup, so that the screen measured is the settled one: a catalogue or an address still loading would
// keep a spinner or a skeleton turning every frame. With --screenshot PREFIX it saves the connected screen in both
// themes instead of measuring.
#include "bench_probe.h"
#include "config/bloc/app_state.h"
#include "config/service_locator.h"
#include "core/render/scene_graph_backend.h"
#include "core/theme/theme_cubit.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "signed_in_shell.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QTextStream>
#include <QThread>

using namespace std::chrono_literals;

namespace {
// Runs the rig's stand-ins on a thread of their own until it goes, then hands them back to
// the main thread, where the rig destroys them.
class StandInThread {
public:
    explicit StandInThread(VpnTestRig& rig) : _rig(rig)
    {
        _thread.start();
        _rig.controller.moveToThread(&_thread);
        _rig.api.moveToThread(&_thread);
        QMetaObject::invokeMethod(
            &_rig.controller, [this] { pthread_getcpuclockid(pthread_self(), &_clock); }, Qt::BlockingQueuedConnection);
    }
    ~StandInThread()
    {
        QThread* main = QThread::currentThread();
        QMetaObject::invokeMethod(
            &_rig.controller,
            [this, main] {
                _rig.controller.moveToThread(main);
                _rig.api.moveToThread(main);
            },
            Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    clockid_t cpuClock() const { return _clock; }

private:
    VpnTestRig& _rig;
    QThread _thread;
    clockid_t _clock{};
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    selectSceneGraphBackend(QApplication::arguments());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const int seconds =
        qEnvironmentVariableIntValue("BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_SECONDS") : 30;

    initServiceLocator(); // as start-up does; the rig then puts its API client in place
    TempStore store;      // the catalogue is kept in the store; without one the panel shows an error
    VpnTestRig rig;
    rig.timings = {20s, 1s, 60s};
    rig.controller.onStart({{"connecting", 0}, {"connected", 20}});
    rig.controller.setCounters(std::pair{qint64(1) << 20, qint64(1) << 18}); // as a live interface answers
    rig.services.replace(rig.makeService());
    const auto server = [](const char* id, const char* name, const char* code, const char* country, int load) {
        return QJsonObject{{"id", id},
                           {"name", name},
                           {"country", QJsonObject{{"code", code}, {"name", country}}},
                           {"city", name},
                           {"loadPercent", load}};
    };
    rig.api.on("GET", QStringLiteral("/api/v1/servers"),
               TestHttpServer::Answer::json(200,
                                            QJsonArray{server("sg-sin-1", "Singapore", "SG", "Singapore", 30),
                                                       server("de-fra-1", "Frankfurt", "DE", "Germany", 45),
                                                       server("nl-ams-1", "Amsterdam", "NL", "Netherlands", 60)}));
    rig.api.on("GET", QStringLiteral("/api/v1/servers/recommended"), TestHttpServer::Answer::json(200, QJsonObject{}));
    rig.api.on("GET", QStringLiteral("/lookup*"),
               TestHttpServer::Answer::json(200,
                                            QJsonObject{{"success", true},
                                                        {"ip", "203.0.113.9"},
                                                        {"country", "Portugal"},
                                                        {"country_code", "PT"},
                                                        {"city", "Lisbon"}}));
    qputenv("TESSARO_TEST_IP_LOOKUP_URL", rig.api.url(QStringLiteral("/lookup")).toString().toUtf8());
    const StandInThread standIns(rig);
    const auto clientCpuOver = [&app, &standIns](int s) { return cpuPercentOver(app, s, standIns.cpuClock()); };
    SignedInShell shell(QStringLiteral("/home"), &rig.services);
    HomeBloc& home = *shell.root.state().homeBloc();

    cpuPercentOver(app, 3); // settle: first frames, fonts, caches
    const double idle = clientCpuOver(seconds);

    home.add(ConnectVpn{std::nullopt});
    cpuPercentOver(app, 3);
    const bool up = home.state().vpnStage == VpnStage::Connected;
    if (const int at = QApplication::arguments().indexOf(QStringLiteral("--screenshot")); at > 0) {
        const QString prefix = QApplication::arguments().value(at + 1);
        shell.root.state().themeCubit()->setDark();
        cpuPercentOver(app, 1);
        shell.window.window()->grabWindow().save(prefix + "-dark.png");
        shell.root.state().themeCubit()->setLight();
        cpuPercentOver(app, 1);
        shell.window.window()->grabWindow().save(prefix + "-light.png");
        return up ? 0 : 1;
    }
    const double connected = clientCpuOver(seconds);

    shell.window.hide();
    cpuPercentOver(app, 2);
    const double hidden = clientCpuOver(seconds);

    const bool software = shell.window.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    QTextStream(stdout)
        << QString("ui home cpu (%1 backend, %2 s each, stand-ins left out): shown idle %3 % of a core (goal < 3 %); "
                   "shown connected %4 % (goal < 5 %)%5; hidden %6 % (goal <= 0.1 %)\n")
               .arg(software ? "software" : "accelerated")
               .arg(seconds)
               .arg(idle, 0, 'f', 2)
               .arg(connected, 0, 'f', 2)
               .arg(up ? "" : " [the tunnel double did not come up]")
               .arg(hidden, 0, 'f', 3);
    return 0;
}
