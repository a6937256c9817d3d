#pragma once

#include <QString>

// The address of an outside service (IP lookup, speed test, connectivity check, sign-in
// provider, the tunnel controller's socket), or a value that goes with one (the sign-in
// client id): the build's setting, over which the system's client configuration sets the
// address under `configKey` (release builds; see ClientConfigFile), or, in development
// builds only, the one a whole-app test puts in `testVariable` to point the client at
// stand-ins of its own.
QString outsideServiceUrl(const char* builtIn, const char* testVariable, const char* configKey = nullptr);
