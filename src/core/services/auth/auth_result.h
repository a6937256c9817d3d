#pragma once

#include "core/error/failure.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The outcome of an account operation, with a message a screen shows as it is.
struct AuthResult {
    Q_GADGET
    QML_VALUE_TYPE(authResult)
    Q_PROPERTY(bool ok MEMBER ok CONSTANT)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrorMap CONSTANT)
    Q_PROPERTY(QStringList fieldNames READ fieldNames CONSTANT)
    Q_PROPERTY(QString firstError READ firstError CONSTANT)
public:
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

    // For QML: "" when none; field name to its list of messages (a map: look fields up by
    // name; `fieldNames` keeps the API's order).
    QString messageText() const { return message.value_or(QString()); }
    // The message, or `fallback` when there is none to show.
    QString messageOr(const QString& fallback) const { return messageText().isEmpty() ? fallback : *message; }
    QVariantMap fieldErrorMap() const;
    QStringList fieldNames() const;
    // The first message of the first field the API listed; "" when none.
    QString firstError() const;
    // The first message for `field`, "" when it has none.
    Q_INVOKABLE QString firstFieldError(const QString& field) const;
};

// The outcome of asking for a new e-mail verification code.
struct EmailCodeRequest {
    Q_GADGET
    QML_VALUE_TYPE(emailCodeRequest)
    Q_PROPERTY(bool sent MEMBER sent CONSTANT)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QDateTime expiresAt READ expiresAtValue CONSTANT)
    Q_PROPERTY(int resendInSeconds MEMBER resendInSeconds CONSTANT)
    Q_PROPERTY(bool alreadyVerified MEMBER alreadyVerified CONSTANT)
public:
    bool sent = false;
    std::optional<QString> message; // the failure message when not sent
    QString code;                   // the API's error code on failure
    std::optional<QDateTime> expiresAt;
    int resendInSeconds = 60;
    bool alreadyVerified = false;

    static EmailCodeRequest verifiedAlready() { return {true, std::nullopt, QString(), std::nullopt, 60, true}; }

    bool operator==(const EmailCodeRequest&) const = default;

    QString messageText() const { return message.value_or(QString()); }
    // An invalid date-time when none.
    QDateTime expiresAtValue() const { return expiresAt.value_or(QDateTime()); }
};
