#pragma once

#include "core/entities/vpn_server_entity.h"
#include "core/error/result.h"

#include <QCoroTask>

#include <optional>

// The last server the user chose to connect to, in the local store.
class ServersLocalDatasource {
public:
    virtual ~ServersLocalDatasource() = default;
    virtual QCoro::Task<Result<std::optional<VpnServerEntity>>> getConnectedServer() = 0;
    virtual QCoro::Task<Result<bool>> saveConnectedServer(VpnServerEntity server) = 0;
};
