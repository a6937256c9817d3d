/*
 * The abstract boundary between the server use cases and the data sources. Its calls are
 * coroutines that deliver a Result, so a failure arrives as a value to check.
 */
#pragma once

#include "core/entities/vpn_server_entity.h"
#include "core/error/result.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// The server locations: catalogue, recommendation and the last connected server.
class ServersRepositories {
public:
    virtual ~ServersRepositories() = default;
    virtual QCoro::Task<Result<QList<VpnServerEntity>>> getVpnServers() = 0;
    // An empty optional in a success means that there is no server, which is different from a
    // failure.
    virtual QCoro::Task<Result<std::optional<VpnServerEntity>>> getRecommendedServer() = 0;
    virtual QCoro::Task<Result<std::optional<VpnServerEntity>>> getConnectedServer() = 0;
    virtual QCoro::Task<Result<bool>> saveConnectedServer(VpnServerEntity server) = 0;
};
