#include "features/splash/presentation/start_destination.h"

#include "core/services/auth/session_store.h"
#include "features/onboarding/presentation/bloc/onboarding_cubit.h"

StartDestination::StartDestination(const OnboardingCubit& onboarding, const SessionStore& session, PageRoute route,
                                   QObject* parent)
    : QObject(parent), _onboarding(onboarding), _session(session), _route(std::move(route))
{
    // Queued: the splash screen is being put on the router's stack right now, and a
    // navigation from inside that would change the stack under it.
    if (_onboarding.isKnown())
        QMetaObject::invokeMethod(this, &StartDestination::_leave, Qt::QueuedConnection);
    else
        connect(&_onboarding, &OnboardingCubit::knownChanged, this, &StartDestination::_leave, Qt::QueuedConnection);
}

QString StartDestination::target(bool onboarded, bool signedIn)
{
    if (!onboarded)
        return QStringLiteral("/onboarding");
    return signedIn ? QStringLiteral("/home") : QStringLiteral("/login");
}

void StartDestination::_leave()
{
    if (_left || !_onboarding.isKnown())
        return;
    _left = true;
    _route.go(target(_onboarding.state(), _session.isLoggedIn()));
}
