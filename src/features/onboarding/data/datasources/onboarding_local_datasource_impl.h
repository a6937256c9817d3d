#pragma once

#include "features/onboarding/data/datasources/onboarding_local_datasource.h"

// Keeps the onboarding flag under the store key `onboard`.
class OnboardingLocalDatasourceImpl : public OnboardingLocalDatasource {
public:
    QCoro::Task<Result<bool>> alreadyOnboarded() override;
    // Starts writing the flag without waiting for the write; a failed write is logged.
    QCoro::Task<Result<bool>> userIsOnboarded() override;
};
