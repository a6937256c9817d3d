#pragma once

#include "core/services/auth/auth_result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

class AppleAuthService;
class AttestationService;
class BootstrapService;
class DeviceInfoService;
class GoogleAuthService;
class SessionStore;

// The one place that talks to the API about the account. Every failure becomes a result
// record (or, for the operations that give nothing, a log line): no operation throws.
// Keeps no state of its own; the session lives in the session store.
class AuthService {
public:
    // What the account operations use besides the API client.
    struct Collaborators {
        SessionStore& store;
        DeviceInfoService& deviceInfo;
        BootstrapService& bootstrap;
        AttestationService& attestation;
        GoogleAuthService& google;
        AppleAuthService& apple;
    };

    explicit AuthService(Collaborators collaborators);

    // The application's own, held by AppServices.
    static AuthService& instance();

    QCoro::Task<AuthResult> login(QString email, QString password);
    // Sign-up ("register" is a reserved word of the language).
    QCoro::Task<AuthResult> registerAccount(QString email, std::optional<QString> name, QString password);
    QCoro::Task<AuthResult> social(QString firebaseIdToken, std::optional<QString> displayName);
    QCoro::Task<AuthResult> signInWithGoogle();
    QCoro::Task<AuthResult> signInWithApple();
    QCoro::Task<EmailCodeRequest> requestEmailCode();
    QCoro::Task<AuthResult> verifyEmailCode(QString code);
    QCoro::Task<> syncProfile();
    QCoro::Task<AuthResult> updateProfile(QString name, QString country);
    QCoro::Task<AuthResult> forgotPassword(QString email);
    QCoro::Task<> logout();
    QCoro::Task<> logoutEverywhere();
    QCoro::Task<AuthResult> deleteAccount();

    bool isLoggedIn() const;
    std::optional<QJsonObject> currentUser() const;
    bool isEmailVerified() const;

    // The message shown for an API failure.
    static QString _humanize(const Failure& failure);
    // Anything thrown, as a result record.
    static AuthResult _failure(const std::exception_ptr& error);

private:
    QCoro::Task<AuthResult> _authRequest(QString path, QJsonObject body, bool attest);
    QCoro::Task<AuthResult> _openSession(QString path, QJsonObject body, std::optional<QJsonObject> attestation);
    QCoro::Task<> _endSession(QString path, const char* logLine);
    // The stored record's `entitlements`, kept across writers that replace the record.
    QJsonObject _withStoredEntitlements(QJsonObject user) const;

    SessionStore& _store;
    DeviceInfoService& _deviceInfo;
    BootstrapService& _bootstrap;
    AttestationService& _attestation;
    GoogleAuthService& _google;
    AppleAuthService& _apple;
};
