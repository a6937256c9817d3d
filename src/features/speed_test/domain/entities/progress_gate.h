#pragma once

#include <QtGlobal>

// Lets a phase's progress through at most once per 100 ms: a report passes only when more
// than 99 ms have passed since the phase's previous one (or since its start).
class ProgressGate {
public:
    bool pass(qint64 elapsedMs)
    {
        if (elapsedMs - _lastReportMs <= 99)
            return false;
        _lastReportMs = elapsedMs;
        return true;
    }

private:
    qint64 _lastReportMs = 0;
};
