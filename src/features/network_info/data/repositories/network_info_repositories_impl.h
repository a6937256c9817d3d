#pragma once

#include "features/network_info/domain/repositories/network_info_repositories.h"

// Forwards to the network info data source of the registry.
class NetworkInfoRepositoriesImpl : public NetworkInfoRepositories {
public:
    QCoro::Task<Result<NetworkInfoEntity>> getNetworkInfo() override;
};
