// One speed-test run of the client, as the app makes it: SpeedTestBloc with its own
// measurement client against the given service origin, then the round trip through the
// registry's GetPingUseCase. Prints one line: "download MBPS upload MBPS ping MS".
// usage: speed_test_probe ORIGIN
#include "config/service_locator.h"
#include "features/speed_test/data/datasources/speed_test_remote_datasource_impl.h"
#include "features/speed_test/presentation/bloc/speed_test_bloc.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: speed_test_probe ORIGIN\n");
        return 2;
    }
    const QString origin = QString::fromLocal8Bit(argv[1]);
    TempStore store;
    initServiceLocator();
    const QString check = origin + QStringLiteral("/generate_204");
    sl.registerLazySingleton<SpeedTestRemoteDatasource>(
        [check] { return std::make_shared<SpeedTestRemoteDatasourceImpl>(check); });

    SpeedTestBloc::Settings settings;
    settings.serviceUrl = origin;
    SpeedTestBloc bloc(settings);
    QEventLoop loop;
    QObject::connect(&bloc, &StateHolder::stateChanged, &loop, [&] {
        const SpeedTestState& s = bloc.state();
        if (s.status == Status::Error || s.ping)
            loop.quit();
    });
    bloc.startSpeedTest();
    loop.exec();
    QCoro::waitFor(bloc.settled());

    const SpeedTestState& s = bloc.state();
    if (s.status != Status::Success || s.downloadStatus != Status::Success || s.uploadStatus != Status::Success) {
        std::fprintf(stderr, "speed test failed: %s\n", qPrintable(s.messageText()));
        return 1;
    }
    std::printf("download %.3f upload %.3f ping %d\n", s.downloadRate(), s.uploadRate(), s.pingValue());
    return 0;
}
