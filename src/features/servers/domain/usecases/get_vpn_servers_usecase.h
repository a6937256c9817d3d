/*
 * Hands the catalogue request to the repository found in the registry at call time and returns its
 * result unchanged, failures included.
 */
#pragma once

#include "core/app/service_locator.h"
#include "core/usecase/usecase.h"
#include "features/servers/domain/repositories/servers_repositories.h"

// The server catalogue.
class GetVpnServersUseCase : public UseCase<QList<VpnServerEntity>, NoParams> {
public:
    QCoro::Task<Result<QList<VpnServerEntity>>> operator()(NoParams) override
    {
        co_return co_await sl.get<ServersRepositories>().getVpnServers();
    }
};
