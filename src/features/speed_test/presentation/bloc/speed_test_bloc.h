#pragma once

#include "core/bloc/bloc.h"
#include "features/speed_test/data/client/speed_test_client.h"
#include "features/speed_test/presentation/bloc/speed_test_state.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

struct StartSpeedTest {};
struct GetPing {};

// Measures download and upload throughput with fixed transfers to the speed-test service
// and the round-trip time of one small request. Progress is reported at most every
// 100 ms per phase. One run at a time: a start while a run goes on joins it.
class SpeedTestBloc : public Bloc<SpeedTestState, StartSpeedTest, GetPing> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SpeedTestBloc is created by the application")
    Q_PROPERTY(SpeedTestState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    static constexpr qint64 downloadBytes = 20'000'000;
    static constexpr qint64 uploadBytes = 10'000'000;

    // A monotonic clock in microseconds (the stopwatch of both phases).
    using Micros = std::function<qint64()>;
    struct Settings {
        Settings();
        QString serviceUrl; // origin of the speed-test service
        Micros micros;      // the stopwatch's clock
        SpeedTestClient::Timeouts timeouts;
    };

    explicit SpeedTestBloc(Settings settings = Settings(), QObject* parent = nullptr);

    Q_INVOKABLE void startSpeedTest() { add(StartSpeedTest{}); }
    Q_INVOKABLE void getPing() { add(GetPing{}); }

    // A run (transfers and round trip) is under way.
    bool running() const { return _running; }

signals:
    void runningChanged();

private:
    QCoro::Task<> _onStartSpeedTest(StartSpeedTest event);
    QCoro::Task<> _onGetPing(GetPing event);

    Settings _settings;
    bool _running = false;
};
