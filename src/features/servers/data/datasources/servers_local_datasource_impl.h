#pragma once

#include "features/servers/data/datasources/servers_local_datasource.h"

// Keeps the connected server under the store key `server` as its JSON text.
class ServersLocalDatasourceImpl : public ServersLocalDatasource {
public:
    QCoro::Task<Result<std::optional<VpnServerEntity>>> getConnectedServer() override;
    QCoro::Task<Result<bool>> saveConnectedServer(VpnServerEntity server) override;
};
