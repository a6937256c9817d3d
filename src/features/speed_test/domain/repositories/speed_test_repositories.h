#pragma once

#include "core/error/result.h"

#include <QCoroTask>

// The round-trip time of the line.
class SpeedTestRepositories {
public:
    virtual ~SpeedTestRepositories() = default;
    virtual QCoro::Task<Result<int>> getPing() = 0;
};
