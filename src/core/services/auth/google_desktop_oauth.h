#pragma once

#include "core/services/auth/google_oauth_settings.h"
#include "core/services/auth/google_sign_in_outcome.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>

#include <optional>

class LoopbackListener;
class UrlOpener;

// Google sign-in for the desktop, made anew for every sign-in: the OAuth 2.0
// authorisation-code flow with PKCE in the system browser, the answer received on a
// loopback listener, the code redeemed for a Google ID token and that traded at the
// identity exchange for a Firebase ID token. Never throws; every end is an outcome.
class GoogleDesktopOAuth {
public:
    GoogleDesktopOAuth(GoogleOAuthSettings settings, UrlOpener& opener);

    QCoro::Task<GoogleSignInOutcome> signIn();

    // The authorisation address with exactly the flow's parameters, in order.
    static QUrl authorizationUrl(const GoogleOAuthSettings& settings, const QString& redirectUri,
                                 const QString& codeChallenge, const QString& state);

private:
    struct Callback {
        std::optional<QString> code;
        std::optional<QString> error;
        bool cancelled = false;
    };

    QCoro::Task<Callback> _awaitCallback(LoopbackListener& listener, QString expectedState);
    QCoro::Task<QString> _exchangeCode(QString code, QString codeVerifier, QString redirectUri);
    QCoro::Task<GoogleSignInOutcome> _exchangeWithFirebase(QString googleIdToken);
    QCoro::Task<QJsonObject> _post(QNetworkRequest request, QByteArray body);
    static QString _randomToken(int bytes);

    GoogleOAuthSettings _settings;
    UrlOpener& _opener;
    QNetworkAccessManager _http;
};
