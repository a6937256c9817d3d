#pragma once

#include "core/error/result.h"

#include <QCoroTask>

// The round-trip time of one small request.
class SpeedTestRemoteDatasource {
public:
    virtual ~SpeedTestRemoteDatasource() = default;
    // Whole milliseconds.
    virtual QCoro::Task<Result<int>> getPing() = 0;
};
