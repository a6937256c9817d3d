/*
 * Wraps the repository's lookup as a callable use case without parameters; the repository is
 * resolved at each call, so it must be registered before the first one.
 */
#pragma once

#include "core/app/service_locator.h"
#include "core/usecase/usecase.h"
#include "features/network_info/domain/repositories/network_info_repositories.h"

// What the internet sees of this connection.
class GetNetworkInfoUseCase : public UseCase<NetworkInfoEntity, NoParams> {
public:
    QCoro::Task<Result<NetworkInfoEntity>> operator()(NoParams) override
    {
        co_return co_await sl.get<NetworkInfoRepositories>().getNetworkInfo();
    }
};
