/*
 * Runs the repository's flag-writing call as a use case, looking the repository up in the registry
 * on each run and returning its result unchanged.
 */
#pragma once

#include "core/app/service_locator.h"
#include "core/usecase/usecase.h"
#include "features/onboarding/domain/repositories/onboarding_repositories.h"

// Remembers that the onboarding page was seen.
class UserOnboardedUseCase : public UseCase<bool, NoParams> {
public:
    QCoro::Task<Result<bool>> operator()(NoParams) override
    {
        co_return co_await sl.get<OnboardingRepositories>().userIsOnboarded();
    }
};
