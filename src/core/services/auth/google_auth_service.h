#pragma once

#include "core/services/auth/google_oauth_settings.h"
#include "core/services/auth/google_sign_in_outcome.h"

#include <QCoroTask>

class UrlOpener;

// Decides whether Google sign-in is offered and runs it: on the desktop a fresh
// browser flow (GoogleDesktopOAuth) per sign-in. Virtual so that tests can stand in.
class GoogleAuthService {
public:
    // `opener` null: the application's URL opener.
    explicit GoogleAuthService(GoogleOAuthSettings settings = GoogleOAuthSettings::fromBuild(),
                               UrlOpener* opener = nullptr);
    virtual ~GoogleAuthService() = default;

    // The application's own, held by AppServices.
    static GoogleAuthService& instance();

    bool isAvailable() const;
    virtual QCoro::Task<GoogleSignInOutcome> signIn();
    virtual QCoro::Task<> signOut();

private:
    bool _usesDesktopFlow() const { return true; }
    bool _firebaseReady() const;

    GoogleOAuthSettings _settings;
    UrlOpener* _opener;
};
