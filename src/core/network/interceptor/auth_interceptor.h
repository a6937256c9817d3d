#pragma once

#include "core/network/interceptor/api_interceptor.h"

#include <QString>

// Attaches the session token to API requests that need it, keeps the stored token expiry
// current and ends the session (or flags the e-mail as unverified) when the API says so.
class AuthInterceptor final : public ApiInterceptor {
public:
    void onRequest(ApiRequest& request) override;
    void onResponse(const ApiRequest& request, const ApiAnswer& answer) override;
    void onError(const ApiRequest& request, const TransportError& error) override;

    // False for absolute addresses (outside services never see the token) and for the
    // public paths of the API.
    static bool _needsAuth(const QString& path);
};
