#pragma once

#include "core/error/failure.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The outcome of an account operation, with a message a screen shows as it is.
struct AuthResult {
    bool ok = false;
    std::optional<QString> message; // absent on success and on a cancelled social sign-in
    QString code;                   // the API's error code; "CANCELLED" for an abandoned social sign-in
    Failure::FieldErrors fieldErrors;

    static AuthResult success() { return {true, std::nullopt, QString(), {}}; }
    static AuthResult cancelled() { return {false, std::nullopt, QStringLiteral("CANCELLED"), {}}; }
    static AuthResult failure(QString message, QString code = {}, Failure::FieldErrors fieldErrors = {})
    {
        return {false, std::move(message), std::move(code), std::move(fieldErrors)};
    }
    static AuthResult noSessionToken() { return failure(QStringLiteral("The server did not return a session token.")); }
    static AuthResult noProfile() { return failure(QStringLiteral("The server did not return a profile.")); }

    bool operator==(const AuthResult&) const = default;
};

// The outcome of asking for a new e-mail verification code.
struct EmailCodeRequest {
    bool sent = false;
    std::optional<QString> message; // the failure message when not sent
    QString code;                   // the API's error code on failure
    std::optional<QDateTime> expiresAt;
    int resendInSeconds = 60;
    bool alreadyVerified = false;

    static EmailCodeRequest verifiedAlready() { return {true, std::nullopt, QString(), std::nullopt, 60, true}; }

    bool operator==(const EmailCodeRequest&) const = default;
};
