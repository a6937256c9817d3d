#pragma once

#include "features/onboarding/domain/repositories/onboarding_repositories.h"

// Forwards to the onboarding data source of the registry.
class OnboardingRepositoriesImpl : public OnboardingRepositories {
public:
    QCoro::Task<Result<bool>> alreadyOnboarded() override;
    QCoro::Task<Result<bool>> userIsOnboarded() override;
};
