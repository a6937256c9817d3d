/*
 * Looks up the data source at each call and returns its result, value or failure, unchanged.
 */
#include "features/speed_test/data/repositories/speed_test_repositories_impl.h"

#include "core/app/service_locator.h"
#include "features/speed_test/data/datasources/speed_test_remote_datasource.h"

QCoro::Task<Result<int>> SpeedTestRepositoriesImpl::getPing()
{
    co_return co_await sl.get<SpeedTestRemoteDatasource>().getPing();
}
