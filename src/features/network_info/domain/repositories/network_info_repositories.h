#pragma once

#include "core/error/result.h"
#include "features/network_info/domain/entities/network_info_entity.h"

#include <QCoroTask>

// What the internet sees of this connection.
class NetworkInfoRepositories {
public:
    virtual ~NetworkInfoRepositories() = default;
    virtual QCoro::Task<Result<NetworkInfoEntity>> getNetworkInfo() = 0;
};
