/*
 * Runs Google's authorization code flow with PKCE through the system browser. signIn() opens a
 * loopback listener, sends the browser to Google and waits in _awaitCallback() for the redirect.
 * _exchangeCode() then trades the code for a Google ID token, and _exchangeWithFirebase() trades
 * that for the Firebase ID token returned to the caller. Both exchanges go through _post(), whose
 * errors travel as exceptions up to signIn(), where they are logged and turned into an outcome.
 */
#include "core/services/auth/google_desktop_oauth.h"

#include "core/network/loopback/loopback_listener.h"
#include "core/network/loopback/loopback_page.h"
#include "core/network/reply_size_limit.h"
#include "core/services/auth/pkce.h"
#include "core/services/security/random_token.h"
#include "core/utils/logging.h"
#include "core/utils/url_opener.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>

#include <memory>
#include <stdexcept>

namespace {

const QString failedText = QStringLiteral("Google sign-in failed.");

// No request reached the listener within the idle time-out.
struct CallbackTimeout : std::runtime_error {
    CallbackTimeout() : std::runtime_error("No browser callback") {}
};

// An HTTP exchange failed: an error status or a transport error. `detail` is fit for the
// log: status and the error fields of the answer, never the answer as a whole.
struct ExchangeError : std::runtime_error {
    explicit ExchangeError(const QString& detail) : std::runtime_error(detail.toStdString()) {}
};

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The error fields of an OAuth or Identity Toolkit error answer, bounded.
QString errorSummary(const QByteArray& body)
{
    // A body that is not a JSON object gives an empty object here, and so an empty summary. OAuth
    // sends error as text: "invalid_grant" with the description "Bad code" gives "invalid_grant:
    // Bad code". Identity Toolkit sends an object, of which only message is used.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QString summary;
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString())
        summary = error.toString();
    else if (error.isObject())
        summary = error.toObject().value(QStringLiteral("message")).toString();
    const QString description = object.value(QStringLiteral("error_description")).toString();
    if (!description.isEmpty())
        summary += (summary.isEmpty() ? QString() : QStringLiteral(": ")) + description;
    return summary.left(200);
}

// Lets a unique_ptr own a network reply. Qt asks for deleteLater() because a reply may still be
// delivering signals when its owner lets go of it.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

GoogleDesktopOAuth::GoogleDesktopOAuth(GoogleOAuthSettings settings, UrlOpener& opener)
    : _settings(std::move(settings)), _opener(opener)
{
    _http.setTransferTimeout(static_cast<int>(_settings.httpTimeout.count()));
}

QUrl GoogleDesktopOAuth::authorizationUrl(const GoogleOAuthSettings& settings, const QString& redirectUri,
                                          const QString& codeChallenge, const QString& state)
{
    const QList<QPair<QString, QString>> parameters = {
        {QStringLiteral("client_id"), settings.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    };
    QStringList parts;
    // The names are plain literals that need no escaping; the values may hold reserved characters
    // and do.
    for (const auto& [name, value] : parameters)
        parts.append(name + u'=' + encoded(value));
    QUrl url = settings.authorizationEndpoint;
    // The parts are already percent-encoded, so strict mode takes them as they are instead of
    // trying to repair them.
    url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return url;
}

QCoro::Task<GoogleSignInOutcome> GoogleDesktopOAuth::signIn()
{
    LoopbackListener listener;
    try {
        // The listener must be open before the URL is built, because the port it was given is part
        // of the redirect address.
        if (!listener.listen())
            throw std::runtime_error("cannot open the loopback listener");
        // The same string goes into the authorization URL and the code exchange; OAuth requires
        // the two to match.
        const QString redirectUri = QStringLiteral("http://localhost:%1").arg(listener.port());
        // The verifier stays in this process until the code exchange; the browser only gets the
        // challenge derived from it. Verifier and state are made anew for each sign-in, so an
        // answer to an earlier attempt does not match.
        const QString verifier = _randomToken(64);
        const QString state = _randomToken(32);
        const QUrl url = authorizationUrl(_settings, redirectUri, pkceChallenge(verifier), state);
        if (!_opener.openUrl(url)) {
            qCWarning(lcAuth) << "Google: could not open the browser";
            listener.close();
            co_return GoogleSignInOutcome::failure(QStringLiteral("Could not open the browser."));
        }
        const Callback callback = co_await _awaitCallback(listener, state);
        // Cancellation comes first, since a cancelled callback has neither a code nor an error
        // text and would otherwise be reported as a failure.
        if (callback.cancelled) {
            listener.close();
            co_return GoogleSignInOutcome::cancel();
        }
        if (!callback.code) {
            listener.close();
            co_return GoogleSignInOutcome::failure(callback.error.value_or(failedText));
        }
        const QString googleIdToken = co_await _exchangeCode(*callback.code, verifier, redirectUri);
        GoogleSignInOutcome outcome = co_await _exchangeWithFirebase(googleIdToken);
        listener.close();
        // The outcome may itself be a failure, when the identity exchange answered without a
        // token.
        co_return outcome;
    } catch (const CallbackTimeout&) {
        // CallbackTimeout and ExchangeError derive from std::runtime_error, so their handlers must
        // stay above the one for std::exception. A browser window closed without an answer cannot
        // be told from a slow user, so the time-out counts as a cancellation and shows no error.
        qCInfo(lcAuth) << "Google: no browser callback, sign-in cancelled";
        listener.close();
        co_return GoogleSignInOutcome::cancel();
    } catch (const ExchangeError& error) {
        qCWarning(lcAuth).noquote() << "Google: desktop token exchange failed" << error.what();
        listener.close();
        co_return GoogleSignInOutcome::failure(failedText);
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote() << "Google: desktop sign-in failed" << error.what();
        listener.close();
        co_return GoogleSignInOutcome::failure(failedText);
    } catch (...) {
        qCWarning(lcAuth) << "Google: desktop sign-in failed";
        listener.close();
        co_return GoogleSignInOutcome::failure(failedText);
    }
}

// The listener is borrowed from signIn(), whose frame stays alive while it awaits this coroutine.
// The time-out applies to each wait anew, so a stray request gives the user the full idle time
// again.
QCoro::Task<GoogleDesktopOAuth::Callback> GoogleDesktopOAuth::_awaitCallback(LoopbackListener& listener,
                                                                             QString expectedState)
{
    while (true) {
        const auto request = co_await listener.nextRequest(_settings.callbackIdleTimeout);
        if (!request)
            throw CallbackTimeout();
        const auto code = request->queryValue(u"code");
        const auto error = request->queryValue(u"error");
        // Browsers also ask for things such as /favicon.ico. Such a request is answered with 404
        // and does not end the wait.
        if (!code && !error) {
            listener.respond(404);
            continue;
        }
        const QString heading = error ? QStringLiteral("Sign-in not completed") : QStringLiteral("Signed in");
        listener.respond(
            200, LoopbackPage::contentType,
            LoopbackPage::render(heading, QStringLiteral("You can close this window and return to Tessaro.")));
        // The state is checked before anything of the answer is believed, an error included:
        // only the browser that started this flow knows it.
        if (request->queryValue(u"state") != expectedState) {
            // A missing state parameter also counts as a mismatch. The code is dropped without
            // being exchanged.
            qCWarning(lcAuth) << "Google: callback state mismatch, answer refused";
            co_return Callback{std::nullopt, QStringLiteral("The sign-in response could not be trusted."), false};
        }
        if (error) {
            // access_denied is OAuth's code for a user who declined, so it becomes a cancellation;
            // other error codes are reported as failures.
            if (*error == u"access_denied")
                co_return Callback{std::nullopt, std::nullopt, true};
            // The text comes from the request, so only its first 100 characters are logged.
            qCWarning(lcAuth).noquote() << "Google: authorisation refused:" << error->left(100);
            co_return Callback{std::nullopt, QStringLiteral("Google refused the request (%1).").arg(*error), false};
        }
        co_return Callback{code, std::nullopt, false};
    }
}

// Google hashes the verifier and compares it with the challenge from the authorization URL, which
// ties the code to this flow.
QCoro::Task<QString> GoogleDesktopOAuth::_exchangeCode(QString code, QString codeVerifier, QString redirectUri)
{
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), _settings.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("code_verifier"), codeVerifier},
    };
    QStringList parts;
    // The body is a form, so a code such as 4/ab is sent as 4%2Fab.
    for (const auto& [name, value] : fields)
        parts.append(encoded(name) + u'=' + encoded(value));
    QNetworkRequest request(_settings.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QJsonObject answer = co_await _post(request, parts.join(u'&').toUtf8());
    const QString idToken = answer.value(QStringLiteral("id_token")).toString();
    // Caught in signIn() as a std::exception: the detail goes to the log and the user sees the
    // general failure text.
    if (idToken.isEmpty())
        throw std::runtime_error("Google returned no id_token");
    co_return idToken;
}

QCoro::Task<GoogleSignInOutcome> GoogleDesktopOAuth::_exchangeWithFirebase(QString googleIdToken)
{
    QUrl url = _settings.identityExchangeUrl;
    // A query already present in the configured URL is kept: "a=1" becomes "a=1&key=..." and an
    // empty one becomes "key=...".
    const QString existing = url.query(QUrl::FullyEncoded);
    url.setQuery((existing.isEmpty() ? QString() : existing + u'&') + QStringLiteral("key=")
                     + encoded(_settings.firebaseApiKey),
                 QUrl::StrictMode);
    // postBody is itself form-encoded text inside the JSON. The token goes in unescaped, as a JWT
    // consists of base64url text and dots.
    const QJsonObject body{
        {QStringLiteral("postBody"),
         QStringLiteral("id_token=") + googleIdToken + QStringLiteral("&providerId=google.com")},
        {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
        {QStringLiteral("returnIdpCredential"), true},
        {QStringLiteral("returnSecureToken"), true},
    };
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject answer = co_await _post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const QString idToken = answer.value(QStringLiteral("idToken")).toString();
    // Returned and not thrown, so the user sees this message instead of the general one that
    // signIn() gives for exceptions.
    if (idToken.isEmpty()) {
        qCWarning(lcAuth) << "Google: identity exchange returned no ID token";
        co_return GoogleSignInOutcome::failure(QStringLiteral("Firebase did not return an ID token."));
    }
    // A name that is missing or not a string becomes nullopt, and AuthService::social() then sends
    // no name.
    const QJsonValue name = answer.value(QStringLiteral("displayName"));
    co_return GoogleSignInOutcome::success(idToken, name.isString() ? std::optional(name.toString()) : std::nullopt);
}

QCoro::Task<QJsonObject> GoogleDesktopOAuth::_post(QNetworkRequest request, QByteArray body)
{
    // Redirects are followed, but not from https to http, which would expose the code or token in
    // the body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Declared before sizeLimit, which is given the raw pointer: locals are destroyed in reverse
    // order, so the limit goes first and the reply after it.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(_http.post(request, body));
    // A token answer is a few kilobytes; a larger one is refused, not buffered.
    const ReplySizeLimit sizeLimit(reply.get(), 1024 * 1024);
    co_await reply.get();
    // Checked before the status and the transport error, so that an answer over 1048576 bytes is
    // reported by its size.
    if (sizeLimit.exceeded())
        throw ExchangeError(QStringLiteral("the answer passed its limit of %1 bytes").arg(sizeLimit.maxBytes()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        // Status 0 means that no HTTP answer arrived, so Qt's error text is used. Otherwise a 400
        // with invalid_grant gives "HTTP 400 invalid_grant", and a 502 without readable fields
        // gives "HTTP 502", trimmed of its trailing space.
        if (status != 0)
            throw ExchangeError(QStringLiteral("HTTP %1 %2").arg(status).arg(errorSummary(data)).trimmed());
        throw ExchangeError(reply->errorString());
    }
    // An answer that is not a JSON object comes back empty; both callers notice that by the
    // missing token.
    co_return QJsonDocument::fromJson(data).object();
}

QString GoogleDesktopOAuth::_randomToken(int bytes)
{
    return randomToken(bytes);
}
