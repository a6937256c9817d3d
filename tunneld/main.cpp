#include "lib/control_server.h"
#include "lib/daemon_options.h"
#include "lib/instance_lock.h"
#include "lib/network_watcher.h"
#include "lib/own_paths.h"
#include "lib/sleep_watcher.h"
#include "lib/tunnel_controller.h"
#include "lib/tunneld_logging.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

QCoro::Task<> run(TunnelController& controller, ControlServer& server, const DaemonOptions& options)
{
    // Leftovers of a crashed run go first; the controller never brings a tunnel back by itself.
    co_await controller.cleanUpLeftovers();
    const QString error = server.listen(options.socketPath);
    if (!error.isEmpty()) {
        qCCritical(lcControl).noquote() << "Control:" << error;
        QCoreApplication::exit(1);
    }
}

QCoro::Task<> shutDown(TunnelController& controller, ControlServer& server)
{
    server.close();
    // The tunnel goes down and its blocking with it: a controller that was asked to end
    // leaves the machine as it found it.
    if (controller.isTunnelActive() || controller.isBlocking())
        co_await controller.stop(TunnelController::StopFor::Exit);
    QCoreApplication::quit();
}

QCoro::Task<> handOver(TunnelController& controller, ControlServer& server)
{
    server.close();
    // An upgrade: the new run finds the blocking in place and recorded, and keeps it until
    // the client reconnects, so nothing leaves outside the tunnel between the two.
    co_await controller.handOver();
    QCoreApplication::quit();
}

// SIGTERM and SIGINT arrive as readable events so shutdown runs on the event loop;
// SIGUSR1 asks for a hand-over to the next run instead (the package's upgrade sends it
// just before the restart's SIGTERM, and it is read first: lower signals are dequeued
// first). Returns the descriptor they are read from.
int readSignalsAsEvents()
{
    sigset_t handledSignals;
    sigemptyset(&handledSignals);
    sigaddset(&handledSignals, SIGTERM);
    sigaddset(&handledSignals, SIGINT);
    sigaddset(&handledSignals, SIGHUP);
    sigaddset(&handledSignals, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &handledSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return ::signalfd(-1, &handledSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Nothing is cleaned up or listened on before this instance holds its lock in folders
// that only it can change. The reason when it cannot.
QString holdOwnPlaces(const DaemonOptions& options, InstanceLock& lock)
{
    for (const QString& path : {options.socketPath, options.tunnel.journalPath}) {
        if (const QString error = ensureOwnDirectory(QFileInfo(path).absolutePath()); !error.isEmpty())
            return error;
    }
    return lock.acquire({options.socketPath, options.tunnel.journalPath});
}

// Each client holds a descriptor; the connection caps keep well below this.
void raiseFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// A resume or a changed network may leave a tunnel on a dead path long before its
// health rules could tell; neither is needed for tunnels to work.
void followSystemEvents(TunnelController& controller, SleepWatcher& sleepWatcher, NetworkWatcher& networkWatcher)
{
    QObject::connect(&sleepWatcher, &SleepWatcher::resumed, &controller, &TunnelController::onResumed);
    if (const QString error = sleepWatcher.subscribe(); !error.isEmpty())
        qCWarning(lcControl).noquote() << "Control: sleep and resume are not followed:" << error;
    QObject::connect(&networkWatcher, &NetworkWatcher::changed, &controller, &TunnelController::onNetworkChanged);
    if (const QString error = networkWatcher.open(); !error.isEmpty())
        qCWarning(lcControl).noquote() << "Control: network changes are not followed:" << error;
}

} // namespace

int main(int argc, char* argv[])
{
    const int signalFd = readSignalsAsEvents();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-tunneld"));
    const auto parsed = parseDaemonOptions(QCoreApplication::arguments(), QStringLiteral(TESSARO_TUNNELD_SOCKET));
    if (const auto* message = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "%s\n", qPrintable(*message));
        return message->startsWith(QLatin1String("Usage:")) ? 0 : 2;
    }
    const auto& options = std::get<DaemonOptions>(parsed);
    if (::geteuid() != 0)
        qCWarning(lcControl) << "Control: not running as root; tunnels will fail to start";

    InstanceLock lock;
    if (const QString error = holdOwnPlaces(options, lock); !error.isEmpty()) {
        qCCritical(lcControl).noquote() << "Control: refusing to start:" << error;
        return 1;
    }
    raiseFileLimit();

    TunnelController controller(options.tunnel);
    ControlServer server(controller, AccessPolicy(options.allowGroup));
    SleepWatcher sleepWatcher(QDBusConnection::systemBus());
    NetworkWatcher networkWatcher;
    followSystemEvents(controller, sleepWatcher, networkWatcher);

    QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
    bool stopping = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        bool handingOver = false;
        while (::read(signalFd, &info, sizeof(info)) == sizeof(info))
            handingOver = handingOver || info.ssi_signo == SIGUSR1;
        if (stopping)
            return;
        stopping = true;
        if (handingOver) {
            qCInfo(lcControl) << "Control: handing over to the next run; the blocking stays in place";
            handOver(controller, server);
        } else {
            qCInfo(lcControl) << "Control: shutting down";
            shutDown(controller, server);
        }
    });

    // Started from the event loop, so a failure to listen can end it.
    QMetaObject::invokeMethod(
        &app, [&] { run(controller, server, options); }, Qt::QueuedConnection);
    return app.exec();
}
