#pragma once

#include "core/error/result.h"

#include <QCoroTask>

// Whether the user has seen the onboarding page.
class OnboardingRepositories {
public:
    virtual ~OnboardingRepositories() = default;
    virtual QCoro::Task<Result<bool>> alreadyOnboarded() = 0;
    virtual QCoro::Task<Result<bool>> userIsOnboarded() = 0;
};
