#pragma once

#include <QtGlobal>

// The limits every connection of a listener lives by.
struct ConnectionLimits {
    qsizetype headBytes = 32 * 1024;
    int idleTimeoutMs = 30'000;
    // Connections a listener holds at once; more are answered 503 and closed at once. Four
    // listeners at the default stay well inside the usual limit of 1024 open files.
    int maxConnections = 200;
};
