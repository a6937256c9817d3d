#pragma once

#include "http/route_server.h"

// The speed test and connectivity check stand-in: /__down?bytes=N sends N bytes,
// /__up takes a body and says how much arrived, /generate_204 answers 204.
class SpeedTest {
public:
    explicit SpeedTest(qint64 maxBytes = 100'000'000);
    void install(RouteServer& server);

private:
    qint64 _maxBytes;
};
