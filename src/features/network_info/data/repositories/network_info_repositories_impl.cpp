/*
 * Resolves the data source from the service locator at each call and passes its result on
 * unchanged, failures included.
 */
#include "features/network_info/data/repositories/network_info_repositories_impl.h"

#include "core/app/service_locator.h"
#include "features/network_info/data/datasources/network_info_remote_datasource.h"

QCoro::Task<Result<NetworkInfoEntity>> NetworkInfoRepositoriesImpl::getNetworkInfo()
{
    co_return co_await sl.get<NetworkInfoRemoteDatasource>().getNetworkInfo();
}
