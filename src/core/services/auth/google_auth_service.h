#pragma once

#include "core/services/auth/google_oauth_settings.h"
#include "core/services/auth/google_sign_in_outcome.h"

#include <QCoroTask>

#include <memory>

class UrlOpener;

// Decides whether Google sign-in is offered and runs it: on the desktop a fresh
// browser flow (GoogleDesktopOAuth) per sign-in. Virtual so that tests can stand in.
class GoogleAuthService {
public:
    // `opener` null: the process-wide URL opener.
    explicit GoogleAuthService(GoogleOAuthSettings settings = GoogleOAuthSettings::fromBuild(),
                               UrlOpener* opener = nullptr);
    virtual ~GoogleAuthService() = default;

    static GoogleAuthService& instance();
    // Replaces the process-wide instance; an empty pointer restores the default (tests).
    static void setInstance(std::shared_ptr<GoogleAuthService> service);

    bool isAvailable() const;
    virtual QCoro::Task<GoogleSignInOutcome> signIn();
    virtual QCoro::Task<> signOut();

private:
    bool _usesDesktopFlow() const { return true; }
    bool _firebaseReady() const;

    GoogleOAuthSettings _settings;
    UrlOpener* _opener;
};
