/*
 * Sends catalogue and recommendation calls to the remote source and connected-server calls to the
 * local one, handing their results back unchanged. The sources are looked up in the registry on
 * each call, so this object holds no state, and they must be registered before a call is made.
 */
#include "features/servers/data/repositories/servers_repositories_impl.h"

#include "core/app/service_locator.h"
#include "features/servers/data/datasources/servers_local_datasource.h"
#include "features/servers/data/datasources/servers_remote_datasource.h"

QCoro::Task<Result<QList<VpnServerEntity>>> ServersRepositoriesImpl::getVpnServers()
{
    co_return co_await sl.get<ServersRemoteDatasource>().getVpnServers();
}

QCoro::Task<Result<std::optional<VpnServerEntity>>> ServersRepositoriesImpl::getRecommendedServer()
{
    co_return co_await sl.get<ServersRemoteDatasource>().getRecommendedServer();
}

QCoro::Task<Result<std::optional<VpnServerEntity>>> ServersRepositoriesImpl::getConnectedServer()
{
    co_return co_await sl.get<ServersLocalDatasource>().getConnectedServer();
}

QCoro::Task<Result<bool>> ServersRepositoriesImpl::saveConnectedServer(VpnServerEntity server)
{
    // The parameter is this coroutine's own copy, so it can be moved on.
    co_return co_await sl.get<ServersLocalDatasource>().saveConnectedServer(std::move(server));
}
