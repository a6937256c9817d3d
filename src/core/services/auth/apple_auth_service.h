#pragma once

#include "core/services/auth/google_sign_in_outcome.h"

#include <QCoroTask>

// Sign in with Apple exists only on Apple's own platforms; on this desktop it reports
// itself unavailable. Its methods are virtual so that tests can stand in for it.
class AppleAuthService {
public:
    virtual ~AppleAuthService() = default;

    // The application's own, held by AppServices.
    static AppleAuthService& instance();

    bool isAvailable() const { return _isApple(); }
    QCoro::Task<> probe();
    virtual QCoro::Task<GoogleSignInOutcome> signIn();
    virtual QCoro::Task<> signOut();

private:
    bool _isApple() const { return false; }
};
