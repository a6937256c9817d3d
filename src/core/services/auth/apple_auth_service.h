#pragma once

#include "core/services/auth/google_sign_in_outcome.h"

#include <QCoroTask>

#include <memory>

// Sign in with Apple exists only on Apple's own platforms; on this desktop it reports
// itself unavailable. Its methods are virtual so that tests can stand in for it.
class AppleAuthService {
public:
    virtual ~AppleAuthService() = default;

    static AppleAuthService& instance();
    // Replaces the process-wide instance; an empty pointer restores the default (tests).
    static void setInstance(std::shared_ptr<AppleAuthService> service);

    bool isAvailable() const { return _isApple(); }
    QCoro::Task<> probe();
    virtual QCoro::Task<GoogleSignInOutcome> signIn();
    virtual QCoro::Task<> signOut();

private:
    bool _isApple() const { return false; }
};
