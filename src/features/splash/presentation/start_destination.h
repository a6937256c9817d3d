#pragma once

#include "config/routes/page_route.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class OnboardingCubit;
class SessionStore;

// Where the splash screen sends the user: onboarding the first time, then sign-in or
// home. It waits for the onboarding flag to be known, not for the flag to change: a
// first run reads false, the holder's initial value, and emits no new state.
class StartDestination : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createStartDestination")
public:
    StartDestination(const OnboardingCubit& onboarding, const SessionStore& session, PageRoute route,
                     QObject* parent = nullptr);

    // The location for a known flag.
    static QString target(bool onboarded, bool signedIn);

private:
    void _leave();

    const OnboardingCubit& _onboarding;
    const SessionStore& _session;
    PageRoute _route;
    bool _left = false;
};
