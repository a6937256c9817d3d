#pragma once

#include "features/speed_test/domain/repositories/speed_test_repositories.h"

// Forwards to the speed test data source of the registry.
class SpeedTestRepositoriesImpl : public SpeedTestRepositories {
public:
    QCoro::Task<Result<int>> getPing() override;
};
