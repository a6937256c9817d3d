#include "core/services/auth/firebase_session.h"

FirebaseSession& FirebaseSession::instance()
{
    static FirebaseSession session;
    return session;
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
