/*
 * Keeps the onboarding flag as a bool state that starts at false. Construction starts a detached
 * lookup and userIsOnboarded() a detached save; both turn a failed result into false. Only the
 * lookup sets `known`, once.
 */
#include "features/onboarding/presentation/bloc/onboarding_cubit.h"

#include "core/app/service_locator.h"
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/utils/logging.h"
#include "features/onboarding/domain/usecases/already_onboarded_usecase.h"
#include "features/onboarding/domain/usecases/user_onboarded_usecase.h"

OnboardingCubit::OnboardingCubit(QObject* parent) : Cubit(false, parent)
{
    startDetached(userAlreadyOnboarded(), lcApp(), "Onboarding: lookup failed");
}

QCoro::Task<> OnboardingCubit::userAlreadyOnboarded()
{
    const auto result = co_await guarded(this, sl.get<AlreadyOnboardedUseCase>()(NoParams{}));
    // Set before `known`, so a listener on knownChanged already reads the answer; value() is
    // reached only for an ok result.
    emitState(result.isOk() && result.value());
    if (!_known) {
        // The splash screen waits for the first answer, which may equal the initial false.
        _known = true;
        Q_EMIT knownChanged();
    }
}

void OnboardingCubit::userIsOnboarded()
{
    startDetached(markOnboarded(), lcApp(), "Onboarding: saving failed");
}

QCoro::Task<> OnboardingCubit::markOnboarded()
{
    const auto result = co_await guarded(this, sl.get<UserOnboardedUseCase>()(NoParams{}));
    emitState(result.isOk() && result.value());
}
