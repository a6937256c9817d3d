/*
 * Passes the request to the repository, looked up in the registry at each call, and returns its
 * answer as it is; a success may hold no server.
 */
#pragma once

#include "core/app/service_locator.h"
#include "core/usecase/usecase.h"
#include "features/servers/domain/repositories/servers_repositories.h"

// The server the service recommends, or none.
class GetRecommendedServerUseCase : public UseCase<std::optional<VpnServerEntity>, NoParams> {
public:
    QCoro::Task<Result<std::optional<VpnServerEntity>>> operator()(NoParams) override
    {
        co_return co_await sl.get<ServersRepositories>().getRecommendedServer();
    }
};
