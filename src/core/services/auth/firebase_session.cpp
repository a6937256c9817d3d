/*
 * Starts and signs out the Firebase session, both returning at once because usesSdk() is false.
 */
#include "core/services/auth/firebase_session.h"

#include "core/app/app_services.h"
FirebaseSession& FirebaseSession::instance()
{
    return AppServices::current().get<FirebaseSession>();
}

QCoro::Task<> FirebaseSession::initialize()
{
    if (!usesSdk())
        co_return;
}

QCoro::Task<> FirebaseSession::signOut()
{
    if (!usesSdk())
        co_return;
}
