#pragma once

#include "core/app/service_locator.h"
#include "core/usecase/usecase.h"
#include "features/servers/domain/repositories/servers_repositories.h"

// Keeps `server` as the last server the user chose to connect to.
class SaveConnectedServerUseCase : public UseCase<bool, VpnServerEntity> {
public:
    QCoro::Task<Result<bool>> operator()(VpnServerEntity server) override
    {
        co_return co_await sl.get<ServersRepositories>().saveConnectedServer(std::move(server));
    }
};
