#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Where the desktop Google sign-in talks to, and how long it waits. Built from the build
// settings in the product; tests point it at local stand-ins and shorten the waits.
struct GoogleOAuthSettings {
    QString clientId;           // empty: Google sign-in is not offered
    QUrl authorizationEndpoint; // Google's OAuth 2.0 authorisation endpoint
    QUrl tokenEndpoint;         // Google's OAuth 2.0 token endpoint
    QUrl identityExchangeUrl;   // Identity Toolkit accounts:signInWithIdp
    QString firebaseApiKey;     // sent as `key` to the identity exchange
    std::chrono::milliseconds callbackIdleTimeout = std::chrono::seconds(300);
    std::chrono::milliseconds httpTimeout = std::chrono::seconds(20);

    static GoogleOAuthSettings fromBuild();
};
