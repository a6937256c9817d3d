#pragma once

#include "features/servers/domain/repositories/servers_repositories.h"

// Forwards to the remote and local server data sources of the registry.
class ServersRepositoriesImpl : public ServersRepositories {
public:
    QCoro::Task<Result<QList<VpnServerEntity>>> getVpnServers() override;
    QCoro::Task<Result<std::optional<VpnServerEntity>>> getRecommendedServer() override;
    QCoro::Task<Result<std::optional<VpnServerEntity>>> getConnectedServer() override;
    QCoro::Task<Result<bool>> saveConnectedServer(VpnServerEntity server) override;
};
