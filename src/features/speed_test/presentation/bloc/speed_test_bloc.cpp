#include "features/speed_test/presentation/bloc/speed_test_bloc.h"

#include "build_settings.h"
#include "core/app/service_locator.h"
#include "core/async/guarded.h"
#include "core/network/outside_service_url.h"
#include "core/utils/logging.h"
#include "features/speed_test/domain/entities/progress_gate.h"
#include "features/speed_test/domain/entities/transfer_stopwatch.h"
#include "features/speed_test/domain/usecases/get_ping_usecase.h"

#include <QScopeGuard>

#include <chrono>
#include <exception>

SpeedTestBloc::Settings::Settings()
    : serviceUrl(outsideServiceUrl(BuildSettings::speedTestUrl, "TESSARO_TEST_SPEED_TEST_URL", "speed_test")),
      micros([] {
          return std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      })
{
}

SpeedTestBloc::SpeedTestBloc(Settings settings, QObject* parent)
    : Bloc(SpeedTestState(), parent), _settings(std::move(settings))
{
    on<StartSpeedTest>(&SpeedTestBloc::_onStartSpeedTest);
    on<GetPing>(&SpeedTestBloc::_onGetPing);
}

QCoro::Task<> SpeedTestBloc::_onStartSpeedTest(StartSpeedTest)
{
    // One run at a time: a start during a run (the screen shown again while it measures)
    // joins that run. Two runs would share the line, each measuring half of it, and both
    // write into the one state.
    if (_running)
        co_return;
    _running = true;
    Q_EMIT runningChanged();
    // Also runs while the run unwinds because the holder was deleted: then it does nothing.
    const auto runEnd = qScopeGuard(whileAlive(this, [this] {
        _running = false;
        Q_EMIT runningChanged();
    }));

    emitState(SpeedTestState());
    emitState(state().withStatus(Status::Loading));
    SpeedTestClient client(_settings.timeouts);
    const QString origin =
        _settings.serviceUrl.endsWith(QLatin1Char('/')) ? _settings.serviceUrl.chopped(1) : _settings.serviceUrl;
    try {
        // Download: the elapsed time includes connection set-up and ends when the last byte
        // has come in.
        TransferStopwatch download(_settings.micros);
        ProgressGate downloadGate;
        const QUrl downloadUrl(origin + QStringLiteral("/__down?bytes=%1").arg(downloadBytes));
        co_await guarded(
            this, client.download(downloadUrl, downloadBytes, whileAlive(this, [&](qint64 received) {
                                      const qint64 elapsed =
                                          received >= downloadBytes ? download.finish() : download.elapsed();
                                      if (downloadGate.pass(elapsed / 1000))
                                          emitState(state()
                                                        .withStatus(Status::Success)
                                                        .withDownload(SpeedResult::fromTransfer(received, elapsed)));
                                  })));
        emitState(state()
                      .withStatus(Status::Success)
                      .withDownloadStatus(Status::Success)
                      .withDownload(SpeedResult::fromTransfer(downloadBytes, download.stop())));

        // Upload: the body is made before the stopwatch starts; the time ends with the answer.
        QByteArray body(uploadBytes, '\0');
        TransferStopwatch upload(_settings.micros);
        ProgressGate uploadGate;
        co_await guarded(
            this,
            client.upload(QUrl(origin + QStringLiteral("/__up")), std::move(body), whileAlive(this, [&](qint64 sent) {
                              const qint64 elapsed = upload.elapsed();
                              if (uploadGate.pass(elapsed / 1000))
                                  emitState(state().withUpload(SpeedResult::fromTransfer(sent, elapsed)));
                          })));
        emitState(state()
                      .withUploadStatus(Status::Success)
                      .withUpload(SpeedResult::fromTransfer(uploadBytes, upload.stop())));
    } catch (const std::exception& error) {
        qCWarning(lcApp).noquote() << "Desktop speed test failed" << error.what();
        emitState(state().withStatus(Status::Error));
        co_return;
    }
    // The round trip belongs to the run, so a start during it joins as well.
    co_await _onGetPing(GetPing{});
}

QCoro::Task<> SpeedTestBloc::_onGetPing(GetPing)
{
    emitState(state().withStatus(Status::Loading));
    const auto result = co_await guarded(this, sl.get<GetPingUseCase>()(NoParams{}));
    if (result.isFailure())
        emitState(state().withStatus(Status::Error).withMessage(result.failure().message()));
    else
        emitState(state().withStatus(Status::Success).withPing(result.value()));
}
