#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Whether this build must be updated.
struct UpdateConfig {
    bool required = false;
    std::optional<QString> storeUrl;
    std::optional<QString> message;
    // Read but not acted on.
    bool available = false;
    int minimumBuild = 0;
    int latestBuild = 0;
    bool operator==(const UpdateConfig&) const = default;
};

// Whether the service is closed for maintenance.
struct MaintenanceConfig {
    bool enabled = false;
    std::optional<QString> message;
    bool operator==(const MaintenanceConfig&) const = default;
};

// Addresses of the legal pages (defaults are build settings).
struct LegalConfig {
    LegalConfig();
    QString privacyUrl;
    QString termsUrl;
    QString supportEmail; // read but not acted on
    bool operator==(const LegalConfig&) const = default;
};

// Sign-up attestation settings.
struct SecurityConfig {
    bool required = false;
    std::optional<QString> method; // "PLAY_INTEGRITY", "APP_ATTEST", "TURNSTILE"
    std::optional<QString> turnstileSiteKey;
    std::optional<QString> challengeUrl;
    bool signupRequireDevice = false; // read but not acted on
    bool operator==(const SecurityConfig&) const = default;
};

// The remote configuration document. A default-constructed record is the built-in
// configuration, the same as fromJson of an empty object.
struct Bootstrap {
    UpdateConfig update;
    MaintenanceConfig maintenance;
    LegalConfig legal;
    SecurityConfig security;
    std::optional<QDateTime> updatedAt;
    // Read but not acted on.
    QString serversSource = QStringLiteral("own");
    QJsonObject featureFlags;

    // Every sub-record falls back to its defaults field by field; never throws.
    static Bootstrap fromJson(const QJsonObject& json);
    // An object yields itself; anything else an empty object.
    static QJsonObject asMap(const QJsonValue& value);
    // An integer yields itself, another number its integer part, a text its parsed
    // integer, anything else `fallback`.
    static int asInt(const QJsonValue& value, int fallback = 0);

    bool operator==(const Bootstrap&) const = default;
};
