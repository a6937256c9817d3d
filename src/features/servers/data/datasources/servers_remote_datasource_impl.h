#pragma once

#include "features/servers/data/datasources/servers_remote_datasource.h"

// The catalogue behind an ETag-validated cache in the local store (`servers`,
// `serversEtag`); a failed fetch falls back to a non-empty cached list.
class ServersRemoteDatasourceImpl : public ServersRemoteDatasource {
public:
    QCoro::Task<Result<QList<VpnServerEntity>>> getVpnServers() override;
    QCoro::Task<Result<std::optional<VpnServerEntity>>> getRecommendedServer() override;

    // The cached list; empty when there is none or it cannot be read.
    static QList<VpnServerEntity> _cachedServers();

private:
    // The cached list, or none when there is no entry or it cannot be read.
    static std::optional<QList<VpnServerEntity>> _readCache();
};
