#pragma once

#include <QString>

#include <optional>

// What a social sign-in gives (Google and Apple alike). Exactly one holds: a token is
// present (success), `cancelled` is true, or there is no token and `error` may explain.
struct GoogleSignInOutcome {
    std::optional<QString> idToken;
    std::optional<QString> displayName;
    std::optional<QString> error;
    bool cancelled = false;

    static GoogleSignInOutcome success(QString idToken, std::optional<QString> displayName)
    {
        return {std::move(idToken), std::move(displayName), std::nullopt, false};
    }
    static GoogleSignInOutcome failure(QString error) { return {std::nullopt, std::nullopt, std::move(error), false}; }
    static GoogleSignInOutcome cancel() { return {std::nullopt, std::nullopt, std::nullopt, true}; }

    bool operator==(const GoogleSignInOutcome&) const = default;
};
