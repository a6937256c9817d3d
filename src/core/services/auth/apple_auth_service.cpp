/*
 * Answers signIn() at once with a fixed failure text, without a dialog or a request. probe() only
 * logs the availability, and signOut() hands over to the shared FirebaseSession.
 */
#include "core/services/auth/apple_auth_service.h"

#include "core/app/app_services.h"
#include "core/services/auth/firebase_session.h"
#include "core/utils/logging.h"

AppleAuthService& AppleAuthService::instance()
{
    return AppServices::current().get<AppleAuthService>();
}

QCoro::Task<> AppleAuthService::probe()
{
    qCDebug(lcAuth) << "Apple: sign-in available:" << _isApple();
    co_return;
}

QCoro::Task<GoogleSignInOutcome> AppleAuthService::signIn()
{
    co_return GoogleSignInOutcome::failure(QStringLiteral("Sign in with Apple is not available on this device."));
}

QCoro::Task<> AppleAuthService::signOut()
{
    co_await FirebaseSession::instance().signOut();
}
