/*
 * Produces the attestation object for account creation by whichever method the current settings
 * name. The two app methods fetch a nonce from the server, pass it to the platform channel and
 * send it along with the token. The browser method opens a challenge page whose address carries a
 * loopback callback and a random state, then waits for a request that brings both the state and a
 * token. Exceptions from each path end in obtain(), which logs them and returns nothing, so
 * callers cannot tell a failure from attestation not being required.
 */
#include "core/services/security/attestation_service.h"

#include "core/app/app_services.h"
#include "core/app/service_locator.h"
#include "core/error/error_text.h"
#include "core/error/failure.h"
#include "core/network/api_client.h"
#include "core/network/api_response.h"
#include "core/network/loopback/loopback_listener.h"
#include "core/network/loopback/loopback_page.h"
#include "core/network/service_address.h"
#include "core/services/bootstrap/bootstrap_service.h"
#include "core/services/security/random_token.h"
#include "core/utils/logging.h"
#include "core/utils/url_opener.h"

#include <QUrl>

#include <exception>

namespace {

// Plus signs become spaces before the percent decoding; the other way round, an encoded plus would
// be lost. "a+b%2Bc" gives "a b+c".
QString formDecoded(QStringView part)
{
    QByteArray bytes = part.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The challenge address with `redirect_uri` and `state` set: replaced where the configured
// address already has them, appended otherwise; every other parameter is kept as it was.
QUrl challengeAddress(QUrl url, const QString& redirectUri, const QString& state)
{
    const QList<QPair<QString, QString>> wanted = {{QStringLiteral("redirect_uri"), redirectUri},
                                                   {QStringLiteral("state"), state}};
    QStringList parts;
    QList<bool> placed(wanted.size(), false);
    // The query stays in its encoded form, so the parameters that are kept are copied unchanged.
    // With state "S", "a=1&state=x&state=y" becomes "a=1&state=S" followed by the redirect
    // address.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& part : query.split(u'&', Qt::SkipEmptyParts)) {
        // Without "=" the index is -1 and left() returns the whole part, so a bare "state" is
        // recognised too. Decoding the name also catches an escaped spelling of it.
        const QString name = formDecoded(QStringView(part).left(part.indexOf(u'=')));
        qsizetype index = -1;
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            if (wanted[i].first == name)
                index = i;
        }
        // A repeated wanted name matches neither branch and is dropped, so the page never receives
        // two values for it.
        if (index < 0) {
            parts.append(part);
        } else if (!placed[index]) {
            parts.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(wanted[index].second)));
            placed[index] = true;
        }
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (!placed[i])
            parts.append(wanted[i].first + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(wanted[i].second)));
    }
    url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return url;
}
} // namespace

// The lambda runs at each obtain() and not at construction, so the bootstrap service is looked up
// only when the settings are needed.
AttestationService::Options::Options()
    : settings([] {
          const SecurityConfig& security = BootstrapService::instance().config().security;
          return AttestationSettings{security.required, security.method, security.challengeUrl};
      }),
      channel(std::make_shared<DesktopAttestationChannel>())
{
}

AttestationService::AttestationService(Options options) : _options(std::move(options))
{
}

AttestationService& AttestationService::instance()
{
    return AppServices::current().get<AttestationService>();
}

UrlOpener& AttestationService::_opener() const
{
    // A given opener is held as a plain pointer, so it must outlive the service.
    return _options.opener ? *_options.opener : UrlOpener::instance();
}

QCoro::Task<std::optional<QJsonObject>> AttestationService::obtain()
{
    std::exception_ptr error;
    // Declared outside the try so that the failure message can name the method; it is still empty
    // if reading the settings throws.
    QString method;
    try {
        const AttestationSettings settings = _options.settings();
        if (!settings.required)
            co_return std::nullopt;
        method = settings.method.value_or(QString());
        // Awaited inside the try, here and for the other methods, so that an exception raised
        // after a suspension still reaches the handler below.
        if (method == u"PLAY_INTEGRITY")
            co_return co_await _playIntegrity();
        if (method == u"APP_ATTEST")
            co_return co_await _appAttest();
        if (method == u"TURNSTILE")
            co_return co_await _turnstile(settings.challengeUrl);
        // The name comes from the configuration, so the log takes at most 64 characters of it. An
        // unknown or absent method counts as no attestation, not as an error.
        qCWarning(lcAuth).noquote() << QStringLiteral("Attestation: unknown method %1")
                                           .arg(settings.method ? method.left(64) : QStringLiteral("(none)"));
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcAuth).noquote() << QStringLiteral("Attestation: %1 failed").arg(method.left(64)) << errorText(error);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> AttestationService::_turnstile(std::optional<QString> challengeUrl)
{
    if (!challengeUrl || challengeUrl->isEmpty()) {
        qCWarning(lcAuth) << "Attestation: no challenge URL configured";
        co_return std::nullopt;
    }
    // Strict parsing leaves a malformed address invalid instead of repairing it, so the check
    // below judges what was configured.
    const QUrl base(*challengeUrl, QUrl::StrictMode);
    // Only a web page the client may open is handed to the browser: the address comes from
    // the network.
    if (!isPermittedServiceAddress(base, _options.plainHttpAllowed)) {
        qCWarning(lcAuth) << "Attestation: challenge URL is not a permitted web address, skipped";
        co_return std::nullopt;
    }
    LoopbackListener listener; // closed forcibly when it goes out of scope, on every path
    // Listening has to start before the browser opens: the address handed over contains the port,
    // and the page may call back at once.
    if (!listener.listen())
        throw UnknownFailure(QStringLiteral("cannot open the loopback listener"));
    // A new value for each challenge ties the callback to it, since other local programs and pages
    // can reach the loopback port as well.
    const QString state = _randomState();
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/turnstile").arg(listener.port());
    if (!_opener().openUrl(challengeAddress(base, redirectUri, state))) {
        qCWarning(lcAuth) << "Attestation: could not open the browser";
        co_return std::nullopt;
    }
    const std::optional<QString> token = co_await _awaitToken(listener, state);
    listener.close();
    if (!token)
        co_return std::nullopt;
    co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("TURNSTILE")}, {QStringLiteral("token"), *token}};
}

QCoro::Task<std::optional<QString>> AttestationService::_awaitToken(LoopbackListener& listener, QString expectedState)
{
    while (true) {
        // The limit applies to each wait and not to the whole challenge: after a rejected request
        // at 170 seconds, a further 180 seconds begin by default.
        const auto request = co_await listener.nextRequest(_options.challengeIdleTimeout);
        if (!request) {
            // An empty request has two meanings. A listener that no longer listens ends the wait
            // quietly, while one still open has timed out, which is thrown so that obtain() logs
            // it.
            if (!listener.isListening())
                co_return std::nullopt;
            throw UnknownFailure(QStringLiteral("no challenge callback within the idle time-out"));
        }
        const auto token = request->queryValue(u"token");
        // A stray request, such as a browser asking for an icon, gets a 404 and the wait goes on,
        // so it cannot end the challenge.
        if (request->queryValue(u"state") != expectedState || !token || token->isEmpty()) {
            listener.respond(404);
            continue;
        }
        // Answered before returning, because the caller closes the listener as soon as it has the
        // token.
        listener.respond(200, LoopbackPage::contentType,
                         LoopbackPage::render(QStringLiteral("Verified"),
                                              QStringLiteral("You can close this tab and return to Tessaro.")));
        co_return token;
    }
}

QCoro::Task<std::optional<QJsonObject>> AttestationService::_playIntegrity()
{
    const QString nonce = co_await _nonce();
    const QString token = co_await _options.channel->playIntegrity(nonce);
    // An empty token is no evidence, so no object is built from it.
    if (token.isEmpty())
        co_return std::nullopt;
    // The nonce must be the one given to the channel, since the token was requested for it.
    co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("PLAY_INTEGRITY")},
                          {QStringLiteral("token"), token},
                          {QStringLiteral("nonce"), nonce}};
}

QCoro::Task<std::optional<QJsonObject>> AttestationService::_appAttest()
{
    const QString nonce = co_await _nonce();
    const AttestationChannel::AppAttestToken answer = co_await _options.channel->appAttest(nonce);
    // The token and the key id are only useful together, so an answer lacking either is dropped
    // whole.
    if (answer.token.isEmpty() || answer.keyId.isEmpty())
        co_return std::nullopt;
    co_return QJsonObject{{QStringLiteral("type"), QStringLiteral("APP_ATTEST")},
                          {QStringLiteral("token"), answer.token},
                          {QStringLiteral("keyId"), answer.keyId},
                          {QStringLiteral("nonce"), nonce}};
}

QCoro::Task<QString> AttestationService::_nonce()
{
    const ApiAnswer answer = co_await sl.get<ApiClient>().post(
        QStringLiteral("/api/v1/auth/attest/nonce"),
        QJsonObject{{QStringLiteral("platform"), QStringLiteral("DESKTOP")}}, RequestOptions::silent());
    const QJsonValue nonce = ApiResponse::object(answer).value(QStringLiteral("nonce"));
    const QString text = nonce.isString() ? nonce.toString()
        : nonce.isDouble()                ? QString::number(nonce.toDouble())
                                          : QString();
    // Stops before the platform channel is called with an empty nonce; obtain() logs the
    // exception. A value that is neither text nor number ends here as well.
    if (text.isEmpty())
        throw UnknownFailure(QStringLiteral("The panel returned no nonce"));
    co_return text;
}

QString AttestationService::_randomState()
{
    return randomToken(32);
}
