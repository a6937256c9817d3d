#include "core/services/auth/google_oauth_settings.h"

#include "build_settings.h"
#include "core/network/outside_service_url.h"

GoogleOAuthSettings GoogleOAuthSettings::fromBuild()
{
    GoogleOAuthSettings settings;
    // A whole-app test signs in at the devpanel's stand-in on ports of its own, with a
    // client id of its own: the build's empty id would hide the sign-in altogether.
    settings.clientId = outsideServiceUrl(BuildSettings::googleOAuthClientId, "TESSARO_TEST_GOOGLE_OAUTH_CLIENT_ID");
    settings.authorizationEndpoint = QUrl(outsideServiceUrl(
        BuildSettings::googleAuthEndpoint, "TESSARO_TEST_GOOGLE_AUTH_ENDPOINT", "google_auth_endpoint"));
    settings.tokenEndpoint = QUrl(outsideServiceUrl(BuildSettings::googleTokenEndpoint,
                                                    "TESSARO_TEST_GOOGLE_TOKEN_ENDPOINT", "google_token_endpoint"));
    settings.identityExchangeUrl = QUrl(outsideServiceUrl(BuildSettings::firebaseExchangeUrl,
                                                          "TESSARO_TEST_IDENTITY_EXCHANGE_URL", "firebase_exchange"));
    settings.firebaseApiKey = QString::fromUtf8(BuildSettings::firebaseApiKey);
    return settings;
}
