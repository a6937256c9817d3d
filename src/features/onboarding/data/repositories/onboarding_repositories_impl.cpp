/*
 * Passes both onboarding calls straight on to the local data source, which is looked up in the
 * service registry on each call rather than held.
 */
#include "features/onboarding/data/repositories/onboarding_repositories_impl.h"

#include "core/app/service_locator.h"
#include "features/onboarding/data/datasources/onboarding_local_datasource.h"

QCoro::Task<Result<bool>> OnboardingRepositoriesImpl::alreadyOnboarded()
{
    co_return co_await sl.get<OnboardingLocalDatasource>().alreadyOnboarded();
}

QCoro::Task<Result<bool>> OnboardingRepositoriesImpl::userIsOnboarded()
{
    co_return co_await sl.get<OnboardingLocalDatasource>().userIsOnboarded();
}
