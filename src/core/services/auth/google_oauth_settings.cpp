#include "core/services/auth/google_oauth_settings.h"

#include "build_settings.h"

GoogleOAuthSettings GoogleOAuthSettings::fromBuild()
{
    GoogleOAuthSettings settings;
    settings.clientId = QString::fromUtf8(BuildSettings::googleOAuthClientId);
    settings.authorizationEndpoint = QUrl(QString::fromUtf8(BuildSettings::googleAuthEndpoint));
    settings.tokenEndpoint = QUrl(QString::fromUtf8(BuildSettings::googleTokenEndpoint));
    settings.identityExchangeUrl = QUrl(QString::fromUtf8(BuildSettings::firebaseExchangeUrl));
    settings.firebaseApiKey = QString::fromUtf8(BuildSettings::firebaseApiKey);
    return settings;
}
