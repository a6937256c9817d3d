/*
 * Fetches the repository when called and passes on its result, value or failure, unchanged; it
 * keeps no state of its own.
 */
#pragma once

#include "core/app/service_locator.h"
#include "core/usecase/usecase.h"
#include "features/speed_test/domain/repositories/speed_test_repositories.h"

// The round-trip time in whole milliseconds.
class GetPingUseCase : public UseCase<int, NoParams> {
public:
    QCoro::Task<Result<int>> operator()(NoParams) override
    {
        co_return co_await sl.get<SpeedTestRepositories>().getPing();
    }
};
