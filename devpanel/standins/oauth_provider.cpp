/*
 * Plays an OAuth sign-in provider with the authorisation code flow and PKCE. The authorisation
 * page shows a form, the posted decision turns into a one-time code, token() trades the code and
 * its verifier for an ID token, and exchange() trades that for an identity token. No step keeps
 * state in this class: what the next one needs is stored in the token vault under a kind of its
 * own, "oauth-code", "provider-id" and then "firebase-id". The steps therefore only work in that
 * order, and each token must be presented to the step that takes its kind.
 */
#include "standins/oauth_provider.h"

#include "api/panel_api.h"
#include "auth/credentials.h"
#include "auth/token_vault.h"
#include "http/loopback_redirect.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {
// Ten minutes for the client to redeem the code.
constexpr qint64 kCodeLifetimeMs = 10 * 60'000;
// One hour, used both for the provider's ID token and for the identity token that exchange()
// issues.
constexpr qint64 kIdTokenLifetimeMs = 60 * 60'000;

// The values that travel from the query of the page through hidden form fields into the posted
// decision. Both handlers build this struct and pass it through problemWith().
struct AuthorizeRequest {
    QString clientId;
    QString redirectUri;
    QString state;
    QString challenge;
};

// Error shape of the token endpoint: a short code in "error" and a readable text beside it.
Reply oauthError(const QString& error, const QString& description)
{
    return Reply::json(QJsonObject{{"error", error}, {"error_description", description}}, 400);
}

// Error shape of the identity exchange, where "error" is an object and the message carries the
// reason. Clients of the two endpoints parse different bodies, so the helpers are not
// interchangeable.
Reply identityError(const QString& message)
{
    return Reply::json(
        QJsonObject{{"error", QJsonObject{{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}}}}, 400);
}

QString hidden(const QString& name, const QString& value)
{
    // Only the value is escaped, so the name must be a fixed literal. The value comes from the
    // request and would otherwise be able to end the attribute.
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(name, value.toHtmlEscaped());
}

// The reason a request cannot be authorised, or nothing when it can.
std::optional<QString> problemWith(const AuthorizeRequest& r, const QString& responseType, const QString& method,
                                   const QString& expectedClient)
{
    // A SHA-256 digest has 32 bytes, or 256 bits. At 6 bits per base64url character that takes 43
    // characters without padding, so a challenge of another length cannot be an S256 one.
    static const QRegularExpression challengePattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    // With no client configured any non-empty id passes; an empty id is refused either way.
    if (r.clientId.isEmpty() || (!expectedClient.isEmpty() && r.clientId != expectedClient))
        return QStringLiteral("Unknown client.");
    // Checked before anything is sent to the address. For this reason problems are shown on a page
    // of this server and not reported through the redirect.
    if (!isLoopbackRedirect(QUrl(r.redirectUri)))
        return QStringLiteral("The redirect address must be a listener on this computer.");
    if (responseType != u"code")
        return QStringLiteral("Only the authorisation code flow is offered.");
    if (method != u"S256" || !challengePattern.match(r.challenge).hasMatch())
        return QStringLiteral("A PKCE code challenge with method S256 is required.");
    // The state is echoed in the page and in the redirect URL, so its length is bounded.
    if (r.state.size() > 512)
        return QStringLiteral("The state is too long.");
    return std::nullopt;
}
} // namespace

OAuthProvider::OAuthProvider(TokenVault& vault, QString clientId, QString apiKey)
    : _vault(vault), _clientId(std::move(clientId)), _apiKey(std::move(apiKey))
{
}

QString OAuthProvider::s256(const QString& verifier)
{
    // Latin-1 gives one byte per character, which is exact for the ASCII characters that
    // isValidVerifier() admits. token() checks the verifier first for that reason.
    return Credentials::base64Url(Credentials::sha256(verifier.toLatin1()));
}

bool OAuthProvider::isValidVerifier(const QString& verifier)
{
    // Covers the characters and the 43 to 128 length that PKCE prescribes for a verifier.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    return pattern.match(verifier).hasMatch();
}

void OAuthProvider::install(RouteServer& server)
{
    // The handlers capture this, so the provider has to outlive the server's use of these routes.
    server.route("GET", "/oauth/authorize", [this](const Call& call) { return authorizePage(call); });
    server.route("POST", "/oauth/authorize", [this](const Call& call) { return authorizeDecision(call); });
    server.route("POST", "/oauth/token", [this](const Call& call) { return token(call); });
    server.route("POST", "/identity/exchange", [this](const Call& call) { return exchange(call); });
}

Reply OAuthProvider::authorizePage(const Call& call)
{
    const QUrlQuery q = call.request.query();
    const auto value = [&](const char* key) { return q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const AuthorizeRequest r{value("client_id"), value("redirect_uri"), value("state"), value("code_challenge")};
    if (const auto problem = problemWith(r, value("response_type"), value("code_challenge_method"), _clientId))
        return Reply::html(
            panelPage(QStringLiteral("Sign-in"),
                      QStringLiteral("<h2>Sign-in not possible</h2><p>%1</p>").arg(problem->toHtmlEscaped())),
            400);
    // The four hidden fields go into one arg() call, which fills the markers in a single pass.
    // With chained calls, a "%2" inside a client's state would be taken for a marker.
    return Reply::html(panelPage(
        QStringLiteral("Choose an account"),
        QStringLiteral("<h2>Choose an account</h2><p>Sign in to continue to Tessaro.</p>"
                       "<form method=\"post\" action=\"/oauth/authorize\">%1%2%3%4"
                       "<label for=\"email\">E-mail</label><input id=\"email\" name=\"email\" type=\"email\" "
                       "value=\"google.user@tessaro.test\" required>"
                       "<label for=\"name\">Name</label><input id=\"name\" name=\"name\" value=\"Google User\">"
                       "<button type=\"submit\" name=\"decision\" value=\"allow\">Continue</button>"
                       "<button class=\"secondary\" type=\"submit\" name=\"decision\" value=\"deny\" "
                       "formnovalidate>Cancel</button></form>")
            .arg(hidden("client_id", r.clientId), hidden("redirect_uri", r.redirectUri), hidden("state", r.state),
                 hidden("code_challenge", r.challenge))));
}

Reply OAuthProvider::authorizeDecision(const Call& call)
{
    // Only the first 16 KiB are parsed; anything after that is ignored, not refused as in token().
    const QUrlQuery f = formFields(call.request.body().left(16 * 1024));
    const auto value = [&](const char* key) { return formValue(f, QLatin1String(key)); };
    const AuthorizeRequest r{value("client_id"), value("redirect_uri"), value("state"), value("code_challenge")};
    // The hidden fields come back from the browser and may differ from what the page sent, so they
    // are checked again. Response type and method are not part of the form; the page already
    // required these values, hence the constants.
    if (const auto problem = problemWith(r, QStringLiteral("code"), QStringLiteral("S256"), _clientId))
        return Reply::html(
            panelPage(QStringLiteral("Sign-in"),
                      QStringLiteral("<h2>Sign-in not possible</h2><p>%1</p>").arg(problem->toHtmlEscaped())),
            400);
    const QUrl redirect(r.redirectUri);
    // Anything but "allow", a missing decision included, counts as a refusal. The client learns of
    // it through its redirect address, with its state returned so that it can match the answer to
    // its request.
    if (value("decision") != u"allow")
        return Reply::redirect(withQueryItems(redirect, {{"error", "access_denied"}, {"state", r.state}}).toEncoded());
    const QString email = value("email").trimmed();
    if (!isEmailAddress(email))
        return Reply::html(
            panelPage(QStringLiteral("Sign-in"),
                      QStringLiteral("<h2>Sign-in not possible</h2><p>Enter a valid e-mail address.</p>")),
            400);
    // The code is bound to the client, redirect address and challenge it was requested with, and
    // token() compares all three. The e-mail and the name, trimmed and cut to 100 characters, ride
    // along for the ID token.
    const QString code = _vault.issue(QStringLiteral("oauth-code"),
                                      QJsonObject{
                                          {"clientId", r.clientId},
                                          {"redirectUri", r.redirectUri},
                                          {"challenge", r.challenge},
                                          {"email", email},
                                          {"name", value("name").trimmed().left(100)},
                                      },
                                      kCodeLifetimeMs);
    return Reply::redirect(withQueryItems(redirect, {{"code", code}, {"state", r.state}}).toEncoded());
}

Reply OAuthProvider::token(const Call& call)
{
    if (call.request.body().size() > 16 * 1024)
        return oauthError(QStringLiteral("invalid_request"), QStringLiteral("The request is too large."));
    const QUrlQuery f = formFields(call.request.body());
    const auto value = [&](const char* key) { return formValue(f, QLatin1String(key)); };
    // Tested before the vault is touched, so a request with the wrong grant type does not use up
    // the code.
    if (value("grant_type") != u"authorization_code")
        return oauthError(QStringLiteral("unsupported_grant_type"),
                          QStringLiteral("Only authorization_code is supported."));
    const QString verifier = value("code_verifier");
    // The code is used up by the first attempt, right or wrong.
    const auto grant = _vault.take(QStringLiteral("oauth-code"), value("code"));
    if (!grant)
        return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("The code is unknown, used or expired."));
    // Both values must equal the ones stored at issue, character for character; a redirect address
    // that differs by a trailing slash is refused.
    if (grant->value("clientId").toString() != value("client_id")
        || grant->value("redirectUri").toString() != value("redirect_uri"))
        return oauthError(QStringLiteral("invalid_grant"),
                          QStringLiteral("The code was issued to another client or redirect address."));
    // Proves that the caller is the one that started the sign-in: hashing its verifier must give
    // the challenge stored with the code. The format check comes first and skips the hashing for a
    // malformed verifier.
    if (!isValidVerifier(verifier)
        || !Credentials::sameBytes(s256(verifier).toLatin1(), grant->value("challenge").toString().toLatin1()))
        return oauthError(QStringLiteral("invalid_grant"),
                          QStringLiteral("The code verifier does not match the code challenge."));
    // Issued under a different kind from the code, and carrying only the e-mail and name.
    // exchange() takes it from the vault again.
    const QString idToken =
        _vault.issue(QStringLiteral("provider-id"),
                     QJsonObject{{"email", grant->value("email")}, {"name", grant->value("name")}}, kIdTokenLifetimeMs);
    // The access token is random and not recorded by this class; the ID token is the one that
    // leads on to the exchange.
    return Reply::json(QJsonObject{
        {"access_token", Credentials::randomToken(32)},
        {"expires_in", 3599},
        {"id_token", idToken},
        {"scope", "openid email profile"},
        {"token_type", "Bearer"},
    });
}

Reply OAuthProvider::exchange(const Call& call)
{
    // Without a configured key every exchange is refused, so an empty key in the request cannot
    // match an empty setting.
    if (_apiKey.isEmpty()
        || !Credentials::sameBytes(call.request.query().queryItemValue(QStringLiteral("key")).toUtf8(),
                                   _apiKey.toUtf8()))
        return identityError(QStringLiteral("API key not valid. Please pass a valid API key."));
    if (call.request.body().size() > 16 * 1024)
        return identityError(QStringLiteral("INVALID_REQUEST"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(call.request.body(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return identityError(QStringLiteral("INVALID_JSON"));
    const QJsonValue postBody = document.object().value("postBody");
    if (!postBody.isString())
        return identityError(QStringLiteral("MISSING_POST_BODY"));
    // The JSON member holds a string that is itself URL-encoded form data, so a second parse is
    // needed to reach the ID token and provider id.
    const QUrlQuery inner(postBody.toString());
    if (inner.queryItemValue(QStringLiteral("providerId")) != u"google.com")
        return identityError(QStringLiteral("INVALID_PROVIDER_ID"));
    // Taking the token uses it up, so a repeated exchange with the same ID token ends in
    // INVALID_IDP_RESPONSE.
    const auto identity = _vault.take(QStringLiteral("provider-id"),
                                      inner.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded));
    if (!identity)
        return identityError(QStringLiteral("INVALID_IDP_RESPONSE"));
    const QString email = identity->value("email").toString();
    const QString name = identity->value("name").toString();
    // The same claims are issued again under a new kind, with a fresh hour of lifetime.
    const QString idToken = _vault.issue(QStringLiteral("firebase-id"), *identity, kIdTokenLifetimeMs);
    // Both account ids are cut from hashes of the e-mail, so the same address gets the same ids at
    // each sign-in without any storage. The "local:" prefix makes the two hashes differ. Letter
    // case counts, as the address is only trimmed before. An empty name is sent as JSON null.
    return Reply::json(QJsonObject{
        {"federatedId",
         QStringLiteral("https://accounts.google.com/")
             + Credentials::base64Url(Credentials::sha256(email.toUtf8())).left(21)},
        {"providerId", "google.com"},
        {"email", email},
        {"emailVerified", true},
        {"displayName", name.isEmpty() ? QJsonValue() : QJsonValue(name)},
        {"localId", Credentials::base64Url(Credentials::sha256(("local:" + email).toUtf8())).left(28)},
        {"idToken", idToken},
        {"refreshToken", Credentials::randomToken(32)},
        {"expiresIn", "3600"},
    });
}
