/*
 * Checks that Google sign-in is configured, then runs one GoogleDesktopOAuth flow per call and
 * passes its outcome on unchanged.
 */
#include "core/services/auth/google_auth_service.h"

#include "core/app/app_services.h"
#include "core/services/auth/firebase_session.h"
#include "core/services/auth/google_desktop_oauth.h"
#include "core/utils/logging.h"
#include "core/utils/url_opener.h"

#include <exception>

GoogleAuthService::GoogleAuthService(GoogleOAuthSettings settings, UrlOpener* opener)
    : _settings(std::move(settings)), _opener(opener)
{
}

GoogleAuthService& GoogleAuthService::instance()
{
    return AppServices::current().get<GoogleAuthService>();
}

bool GoogleAuthService::isAvailable() const
{
    // With the desktop flow chosen, availability depends only on a client ID being set.
    if (_usesDesktopFlow())
        return !_settings.clientId.isEmpty();
    return _firebaseReady();
}

bool GoogleAuthService::_firebaseReady() const
{
    return FirebaseSession::instance().usesSdk();
}

QCoro::Task<GoogleSignInOutcome> GoogleAuthService::signIn()
{
    if (!isAvailable())
        co_return GoogleSignInOutcome::failure(QStringLiteral("Google sign-in is not available in this build."));
    // The flow lives in this coroutine's frame, so it lasts until the awaited sign-in has
    // finished.
    GoogleDesktopOAuth flow(_settings, _opener ? *_opener : UrlOpener::instance());
    co_return co_await flow.signIn();
}

QCoro::Task<> GoogleAuthService::signOut()
{
    // Sign-out is best effort: exceptions end in the log, and callers such as
    // AuthService::_endSession() can go on with their own clean-up.
    try {
        co_await FirebaseSession::instance().signOut();
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote() << "Google: sign-out failed" << error.what();
    } catch (...) {
        qCWarning(lcAuth) << "Google: sign-out failed";
    }
}
