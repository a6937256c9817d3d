#pragma once

#include "http/route_server.h"

class TokenVault;

// The sign-in provider stand-in: an authorisation page, a token endpoint that checks the
// PKCE verifier (S256), and the identity exchange that turns the provider's ID token
// into the identity token /api/v1/auth/social accepts.
class OAuthProvider {
public:
    // `clientId` empty: any client id is accepted. `apiKey` is what the exchange expects
    // as `key`.
    OAuthProvider(TokenVault& vault, QString clientId, QString apiKey);
    void install(RouteServer& server);

    // base64url(SHA-256(verifier)) without padding.
    static QString s256(const QString& verifier);
    static bool isValidVerifier(const QString& verifier);

private:
    TokenVault& _vault;
    QString _clientId;
    QString _apiKey;

    Reply authorizePage(const Call& call);
    Reply authorizeDecision(const Call& call);
    Reply token(const Call& call);
    Reply exchange(const Call& call);
};
