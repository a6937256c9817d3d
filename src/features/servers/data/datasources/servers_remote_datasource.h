#pragma once

#include "core/entities/vpn_server_entity.h"
#include "core/error/result.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// The server catalogue and the recommended server, from the API.
class ServersRemoteDatasource {
public:
    virtual ~ServersRemoteDatasource() = default;
    virtual QCoro::Task<Result<QList<VpnServerEntity>>> getVpnServers() = 0;
    virtual QCoro::Task<Result<std::optional<VpnServerEntity>>> getRecommendedServer() = 0;
};
