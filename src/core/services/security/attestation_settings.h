#pragma once

#include <QString>

#include <functional>
#include <optional>

// The sign-up attestation switches of the current remote configuration.
struct AttestationSettings {
    bool required = false;
    std::optional<QString> method;       // "TURNSTILE", "PLAY_INTEGRITY", "APP_ATTEST"
    std::optional<QString> challengeUrl; // the hosted challenge page (TURNSTILE)
};

// Reads the settings afresh at every call, so a configuration refresh applies at once.
using AttestationSettingsSource = std::function<AttestationSettings()>;
