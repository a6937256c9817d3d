#pragma once

#include "core/error/result.h"

#include <QCoroTask>

// The flag that remembers the onboarding page was seen.
class OnboardingLocalDatasource {
public:
    virtual ~OnboardingLocalDatasource() = default;
    virtual QCoro::Task<Result<bool>> alreadyOnboarded() = 0;
    virtual QCoro::Task<Result<bool>> userIsOnboarded() = 0;
};
