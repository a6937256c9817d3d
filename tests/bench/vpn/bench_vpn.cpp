// Figures of the connection logic, printed; never part of pass or fail.
//
//  1. Client-side cost of a connect attempt: from ConnectVpn to the controller receiving
//     "start", with the API and the controller answering at once, beside the bare round
//     trips of one HTTP request and one controller request measured in the same run.
//  2. A connected period of simulated hours (default 24: 86,400 ticks, 1,440 heartbeats,
//     injected clock): resident memory at the start and at the end.
//
// Usage: bench_vpn [hours]
#include "core/app/service_locator.h"
#include "core/network/api_client.h"
#include "core/services/analytics/telemetry_service.h"
#include "features/home/presentation/bloc/home_bloc.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "support/vpn_test_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
// Drives the connection logic against in-process fakes and prints what it costs in time and
// memory. The first part times single requests as a baseline and then whole connect attempts; the
// second keeps one connection up while the fake controller's counter reads push the simulated
// clock forward. Waiting goes through runTask or spinUntil, which turns the event loop until the
// fakes' signals have made a condition true. The local lambdas share counters and the timer by
// reference, so the order of resetting, starting and waiting matters.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Takes the number out of the VmRSS line of /proc: the label's 6 characters are cut, the padding
// trimmed and the unit after the space dropped. -1 means the file or the line was not there.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// There is no deadline: a condition that does not come true keeps the bench here. One that already
// holds returns without turning the loop.
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void connectCost()
{
    TempStore store;
    VpnTestRig rig;
    rig.services.replace(std::make_unique<TelemetryService>(1h));
    auto service = rig.makeService();
    HomeBloc bloc(*service);
    bloc.add(StartVpnTracking{});
    // Subscribing and the bloc's first handlers have to be over, or their work would fall into the
    // first figures.
    spinUntil([&] { return rig.controller.subscriberCount() == 1 && bloc.pendingHandlers() == 0; });
    const TunnelControllerClient client = rig.client();
    constexpr int rounds = 200;

    QList<double> http, socket, attempt;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        runTask(sl.get<ApiClient>().post(QStringLiteral("/api/v1/vpn/tunnel"), QJsonObject{}));
        http.append(timer.nsecsElapsed() / 1e6);
        timer.start();
        runTask(client.call(QStringLiteral("stage")));
        socket.append(timer.nsecsElapsed() / 1e6);
    }

    bool started = false;
    QObject::connect(&rig.controller, &FakeTunnelController::requestReceived, &rig.controller,
                     [&](const QJsonObject& r) {
                         if (r.value("op") != QLatin1String("start"))
                             return;
                         // Reads the timer the loop below starts just before ConnectVpn. The
                         // handler is connected after the baseline loop, so the baseline requests
                         // do not reach it.
                         attempt.append(timer.nsecsElapsed() / 1e6);
                         started = true;
                         rig.controller.sendStage(QStringLiteral("connecting"));
                     });
    // The first attempt also prepares the engine once; it is left out.
    for (int i = 0; i <= rounds; ++i) {
        // Cleared before the event is added; a true left from the round before would end the wait
        // at once.
        started = false;
        timer.start();
        bloc.add(ConnectVpn{std::nullopt});
        spinUntil([&] { return started && bloc.pendingHandlers() == 0; });
        rig.controller.sendStage(QStringLiteral("disconnected"));
        // The next attempt must start from a disconnected service, as this one did.
        spinUntil([&] { return service->currentStage() == VpnStage::Disconnected; });
        rig.controller.clearRequests();
        rig.api.clearRequests();
    }
    // The loop ran rounds + 1 = 201 times, so 200 figures remain.
    attempt.removeFirst();

    // An attempt makes one HTTP request (provisioning) and two controller requests
    // (permission, start) before "start" arrives.
    const double overhead = median(attempt) - median(http) - 2 * median(socket);
    std::printf("connect attempt: ConnectVpn -> controller receives start, median of %d\n", rounds);
    std::printf("  attempt            %8.3f ms\n", median(attempt));
    std::printf("  HTTP round trip    %8.3f ms\n", median(http));
    std::printf("  socket round trip  %8.3f ms\n", median(socket));
    // With an attempt of 1.2 ms, HTTP at 0.4 and a socket trip at 0.1, this is 1.2 - 0.4 - 0.2 =
    // 0.6. The medians come from separate lists, so it can also fall below zero.
    std::printf("  client adds        %8.3f ms  (attempt - 1 HTTP - 2 socket round trips; goal < 1 ms)\n", overhead);
    bloc.close();
}

void connectedHours(int hours)
{
    VpnTestRig rig;
    // The tick and the heartbeat keep a ratio of 1 to 60, a heartbeat for each simulated minute;
    // change them together.
    rig.timings.tick = 1ms;
    rig.timings.heartbeat = 60ms;
    // Widened before multiplying, as an int would overflow from 596,524 hours on.
    const qint64 ticks = qint64(hours) * 3600;
    qint64 statuses = 0;
    qint64 rx = 0;
    // Each counter read is one simulated second later, with traffic on the counters.
    QObject::connect(&rig.controller, &FakeTunnelController::requestReceived, &rig.controller,
                     [&](const QJsonObject& r) {
                         if (r.value("op") != QLatin1String("stats"))
                             return;
                         rig.clock.advance(1000);
                         rx += 125000;
                         rig.controller.setCounters(std::pair<qint64, qint64>{rx, rx / 4});
                     });
    auto service = rig.makeService();
    QString lastDuration;
    QObject::connect(service.get(), &VpnService::statusChanged, service.get(), [&](const VpnStatus& s) {
        ++statuses;
        lastDuration = s.duration();
    });
    spinUntil([&] { return rig.controller.subscriberCount() == 1; });
    rig.controller.sendStage(QStringLiteral("connected"));

    qint64 startKiB = -1;
    int heartbeats = 0;
    QElapsedTimer wall;
    wall.start();
    spinUntil([&] {
        // The starting figure is taken after 1,000 statuses, when first allocations are done. Even
        // the shortest period, one hour, has 3,600 ticks and so reaches it.
        if (startKiB < 0 && statuses >= 1000)
            startKiB = residentKiB();
        // The fakes' recorded requests are emptied now and then so that they do not count as
        // growth. Heartbeats are added up before each emptying, and the rest after the loop.
        if (rig.api.requests().size() > 100 || rig.controller.requests().size() > 1000) {
            heartbeats += rig.heartbeatCount();
            rig.api.clearRequests();
            rig.controller.clearRequests();
        }
        return statuses > ticks;
    });
    heartbeats += rig.heartbeatCount();
    const qint64 endKiB = residentKiB();
    // Copied before the disconnect, because later statuses overwrite lastDuration.
    const QString durationAtEnd = lastDuration;
    rig.controller.sendStage(QStringLiteral("disconnected"));
    spinUntil([&] { return service->currentStage() == VpnStage::Disconnected; });

    std::printf("connected period: %d simulated hours in %.1f s\n", hours, wall.elapsed() / 1000.0);
    std::printf("  statuses           %lld (duration shown at the end %s)\n", static_cast<long long>(statuses),
                qPrintable(durationAtEnd));
    std::printf("  heartbeats sent    %d\n", heartbeats);
    std::printf("  resident memory    %lld KiB after 1,000 ticks, %lld KiB at the end, growth %lld KiB (goal < 1024)\n",
                static_cast<long long>(startKiB), static_cast<long long>(endKiB),
                static_cast<long long>(endKiB - startKiB));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tessaro.*=false"));
    // Text that is not a number reads as 0 and is raised to one hour.
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    connectCost();
    connectedHours(hours);
    return 0;
}
