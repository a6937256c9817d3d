#include "core/services/auth/apple_auth_service.h"

#include "core/services/auth/firebase_session.h"
#include "core/utils/logging.h"

namespace {
std::shared_ptr<AppleAuthService>& current()
{
    static std::shared_ptr<AppleAuthService> service = std::make_shared<AppleAuthService>();
    return service;
}
} // namespace

AppleAuthService& AppleAuthService::instance()
{
    return *current();
}

void AppleAuthService::setInstance(std::shared_ptr<AppleAuthService> service)
{
    current() = service ? std::move(service) : std::make_shared<AppleAuthService>();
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
