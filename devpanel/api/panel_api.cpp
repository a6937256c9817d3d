/*
 * Ties the panel's services to its HTTP routes and holds the steps that several endpoints share.
 * install maps each path to a handler, and routes for signed-in callers go through authed, which
 * calls authenticate to turn a bearer token into a Caller. On the way in, sessionReply opens a
 * session and describes it to the client; on the way out, endSessions releases tunnels and closes
 * sessions. Times are milliseconds from the injected Clock, so expiry and cooldowns follow that
 * clock.
 */
#include "api/panel_api.h"

#include "auth/device_payload.h"
#include "auth/token_vault.h"
#include "catalogue/bootstrap_settings.h"
#include "panel_log.h"
#include "tessaro/clock.h"
#include "tunnel/tunnel_service.h"

#include <QRegularExpression>

// The services are kept as references and must outlive this object. The throttles and _hashing
// read the _rules member because the rules parameter has been moved from by then. Members are
// initialised in the order the class declares them, so _rules must stay declared before all three.
PanelApi::PanelApi(PanelDatabase& db, Clock& clock, Accounts& accounts, TokenVault& vault, ServerCatalogue& catalogue,
                   BootstrapSettings& bootstrap, TunnelService& tunnels, AccountRules rules)
    : _db(db), _clock(clock), _accounts(accounts), _vault(vault), _catalogue(catalogue), _bootstrap(bootstrap),
      _tunnels(tunnels), _rules(std::move(rules)), _callerThrottle(clock, _rules.loginAttempts, _rules.loginWindowMs),
      _accountThrottle(clock, _rules.accountLoginAttempts, _rules.loginWindowMs),
      _hashing(_rules.hashWorkers, _rules.hashQueue)
{
}

qint64 PanelApi::now() const
{
    return _clock.now().toMSecsSinceEpoch();
}

void PanelApi::install(RouteServer& server)
{
    const auto bind = [this](Reply (PanelApi::*method)(const Call&)) {
        return [this, method](const Call& call) { return (this->*method)(call); };
    };
    // Same as bind, for methods that also need the Caller; authed supplies it or answers in the
    // method's place.
    const auto bindAuthed = [this](Reply (PanelApi::*method)(const Call&, const Caller&)) {
        return authed([this, method](const Call& call, const Caller& caller) { return (this->*method)(call, caller); });
    };

    server.route("GET", "/api/v1/bootstrap", bind(&PanelApi::bootstrapDocument));
    server.route("GET", "/api/v1/servers", bindAuthed(&PanelApi::servers));
    server.route("GET", "/api/v1/servers/recommended", bindAuthed(&PanelApi::recommendedServer));

    server.route("POST", "/api/v1/vpn/tunnel", bindAuthed(&PanelApi::provisionTunnel));
    // The heartbeat takes no members, so a body that carries one is refused before the tunnel is
    // touched.
    server.route("POST", "/api/v1/vpn/tunnel/heartbeat", authed([this](const Call& call, const Caller& caller) {
                     JsonBody body = JsonBody::parse(call.request.body(), {});
                     return body.ok() ? _tunnels.heartbeat(caller.session) : body.failure();
                 }));
    server.route("DELETE", "/api/v1/vpn/tunnel",
                 authed([this](const Call&, const Caller& caller) { return _tunnels.release(caller.session); }));

    // Deferred routes are for handlers that return a QFuture because they wait for a password
    // hash.
    server.routeDeferred("POST", "/api/v1/auth/register", [this](const Call& call) { return registerAccount(call); });
    server.routeDeferred("POST", "/api/v1/auth/login", [this](const Call& call) { return login(call); });
    server.route("POST", "/api/v1/auth/social", bind(&PanelApi::social));
    server.route("POST", "/api/v1/auth/email/resend", bindAuthed(&PanelApi::resendCode));
    server.route("POST", "/api/v1/auth/email/verify", bindAuthed(&PanelApi::verifyCode));
    server.route("POST", "/api/v1/auth/password/forgot", bind(&PanelApi::forgotPassword));
    server.routeDeferred("POST", "/api/v1/auth/password/reset",
                         [this](const Call& call) { return resetPassword(call); });
    server.route("POST", "/api/v1/auth/attest/nonce", bind(&PanelApi::attestNonce));
    server.route("DELETE", "/api/v1/auth/session", bindAuthed(&PanelApi::endSession));
    server.route("DELETE", "/api/v1/auth/sessions", bindAuthed(&PanelApi::endAllSessions));

    server.route("GET", "/api/v1/me", bindAuthed(&PanelApi::profile));
    server.route("PATCH", "/api/v1/me", bindAuthed(&PanelApi::updateProfile));
    server.route("DELETE", "/api/v1/me", bindAuthed(&PanelApi::deleteAccount));
    server.route("GET", "/api/v1/me/entitlements", bindAuthed(&PanelApi::entitlements));

    server.route("POST", "/api/v1/devices", bindAuthed(&PanelApi::registerDevice));
    server.route("GET", "/api/v1/devices", bindAuthed(&PanelApi::listDevices));
    // The part matched by * reaches removeDevice as call.args[0].
    server.route("DELETE", "/api/v1/devices/*", bindAuthed(&PanelApi::removeDevice));

    server.route("POST", "/api/v1/telemetry/events", bindAuthed(&PanelApi::telemetry));

    server.route("GET", "/challenge", bind(&PanelApi::challengePage));
    server.route("POST", "/challenge", bind(&PanelApi::challengeAnswer));
    server.route("GET", "/reset-password", bind(&PanelApi::resetPage));
    server.routeDeferred("POST", "/reset-password", [this](const Call& call) { return resetForm(call); });

    installAdmin(server);
}

// Returns the caller, or nullopt with the reply to send in *failure, which must not be null. It
// runs from the cheap tests to the lookups: header, token shape, session, expiry, user,
// suspension. The user is read on each request, so a suspension takes hold on the next call
// without ending the session.
std::optional<PanelApi::Caller> PanelApi::authenticate(const Call& call, Reply* failure)
{
    static const QRegularExpression tokenPattern(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    const QByteArray header = call.header("Authorization");
    if (header.isEmpty()) {
        *failure = Reply::error(401, QStringLiteral("UNAUTHENTICATED"), QStringLiteral("Please sign in to continue."));
        return std::nullopt;
    }
    // mid(7) drops the seven characters of "Bearer ". Any other scheme becomes an empty token,
    // which the pattern refuses because it wants at least one character.
    const QString token = QString::fromLatin1(header.startsWith("Bearer ") ? header.mid(7).trimmed() : QByteArray());
    if (!tokenPattern.match(token).hasMatch()) {
        *failure =
            Reply::error(401, QStringLiteral("INVALID_TOKEN"), QStringLiteral("The sign-in token is not valid."));
        return std::nullopt;
    }
    auto session = _accounts.sessionByToken(token);
    if (!session) {
        *failure = Reply::error(401, QStringLiteral("INVALID_TOKEN"),
                                QStringLiteral("Your session has ended. Please sign in again."));
        return std::nullopt;
    }
    const qint64 at = now();
    if (session->expiresAt <= at) {
        // An expired session is removed when it is next used, and its tunnel is released with it.
        endSessions({session->id});
        *failure = Reply::error(401, QStringLiteral("TOKEN_EXPIRED"),
                                QStringLiteral("Your session has expired. Please sign in again."));
        return std::nullopt;
    }
    auto user = _accounts.user(session->userId);
    if (!user) {
        *failure = Reply::error(401, QStringLiteral("INVALID_TOKEN"),
                                QStringLiteral("Your session has ended. Please sign in again."));
        return std::nullopt;
    }
    if (user->suspended) {
        *failure =
            Reply::error(403, QStringLiteral("ACCOUNT_SUSPENDED"), QStringLiteral("This account has been suspended."));
        return std::nullopt;
    }
    // Sliding expiry: written at most once a minute, so busy clients do not turn every
    // read into a write.
    const qint64 extended = at + _rules.tokenLifetimeMs;
    // The difference is the time since the last extension. A request 30 seconds later gives 30,000
    // and writes nothing; one 61 seconds later gives 61,000 and moves the expiry.
    if (extended - session->expiresAt > 60'000) {
        _accounts.extendSession(session->id, extended);
        // Keeps the copy in step with the store, since authed sends this value to the client.
        session->expiresAt = extended;
    }
    return Caller{*session, *user};
}

// Wraps a handler so that it runs with a verified Caller. If authentication fails, the handler is
// not called and the failure goes out as it is. Otherwise the reply, even an error from the
// handler, gains the session's expiry as a header, which lets clients follow the sliding expiry.
Handler PanelApi::authed(AuthedHandler handler)
{
    return [this, handler = std::move(handler)](const Call& call) {
        Reply failure;
        const auto caller = authenticate(call, &failure);
        if (!caller)
            return failure;
        Reply reply = handler(call, *caller);
        reply.header("X-Token-Expires-At", isoTime(caller->session.expiresAt).toLatin1());
        return reply;
    };
}

// Opens a session and builds the body shared by sign-up, login and social sign-in. The device is
// registered first, because openSession needs its id. Without a device, or at the device limit,
// deviceId stays empty and the session is opened all the same.
Reply PanelApi::sessionReply(const User& user, const std::optional<QJsonObject>& deviceJson, int status)
{
    std::optional<qint64> deviceId;
    if (deviceJson) {
        QString error;
        // Validated by the caller already; a sign-in never fails over the device limit.
        if (const auto payload = readDevicePayload(*deviceJson, &error)) {
            deviceId = _accounts.registerDevice(user.id, *payload, now(), _rules.maxDevices);
            if (!deviceId)
                qCInfo(lcPanel).noquote()
                    << "Auth: device limit reached for account" << user.id << "- session without device";
        }
    }
    QString token;
    // The token comes back through the last argument and is sent to the client in this reply.
    const Session session = _accounts.openSession(user.id, deviceId, now(), _rules.tokenLifetimeMs, &token);
    // A default QJsonValue is null, so the client sees "device": null when none was registered.
    QJsonValue device;
    if (deviceId) {
        if (const auto record = _accounts.device(user.id, *deviceId, deviceId))
            device = *record;
    }
    return Reply::data(
        QJsonObject{
            {"token", token},
            {"expiresAt", isoTime(session.expiresAt)},
            {"user", user.toJson()},
            {"device", device},
        },
        status);
}

// Returns nullopt to go ahead, or the reply to send instead. Callers must run it after their field
// checks, because a successful pass takes a token or nonce from the vault.
std::optional<Reply> PanelApi::checkAttestation(const std::optional<QJsonObject>& attestation)
{
    const BootstrapSwitches& switches = _bootstrap.switches();
    if (!switches.attestationRequired)
        return std::nullopt;
    // One reply serves each way of failing below, so the client is not told which part was wrong.
    const Reply refused = Reply::error(403, QStringLiteral("ATTESTATION_REQUIRED"),
                                       QStringLiteral("Please complete the verification and try again."));
    if (!attestation)
        return refused;
    const QString type = attestation->value("type").toString();
    const QString token = attestation->value("token").toString();
    // A missing "type" or "token" reads as an empty string. The type has to be the method now
    // switched on, so a token for another method is refused.
    if (type != switches.attestationMethod || token.isEmpty() || token.size() > 4096)
        return refused;
    if (type == u"TURNSTILE")
        return _vault.take(QStringLiteral("turnstile"), token) ? std::nullopt : std::optional<Reply>(refused);
    // The app-integrity tokens of mobile platforms cannot be checked here; the nonce the
    // panel issued can.
    const QString nonce = attestation->value("nonce").toString();
    // Tested before the nonce is taken, so that a missing keyId does not use the nonce up.
    if (type == u"APP_ATTEST" && attestation->value("keyId").toString().isEmpty())
        return refused;
    if (nonce.isEmpty() || !_vault.take(QStringLiteral("nonce"), nonce))
        return refused;
    return std::nullopt;
}

// Makes a new code, stores its digest with its expiry and records the mail that carries the code
// itself. The sent time stored here is what resendCode measures its cooldown from.
void PanelApi::sendVerificationCode(const User& user)
{
    const QString code = Credentials::sixDigitCode();
    const qint64 at = now();
    // The account id is part of the digest, so the same six digits give different digests for two
    // accounts. verifyCode builds the same text.
    _accounts.storeEmailCode(user.id, Credentials::digest(QString::number(user.id) + u':' + code), at,
                             at + _rules.codeLifetimeMs);
    _accounts.recordMail(user.email, QStringLiteral("verification"), code, {}, at);
}

// The common way to end sessions, used for sign-out, expiry, device removal and password reset.
// Tunnels are released first, while the sessions they belong to still exist. Closing a session
// directly in the account store would skip that step.
void PanelApi::endSessions(const QList<qint64>& sessionIds)
{
    _tunnels.releaseSessions(sessionIds);
    for (qint64 id : sessionIds)
        _accounts.endSession(id);
}

bool isEmailAddress(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s"<>]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

QString emailDomain(const QString& email)
{
    return email.section(u'@', -1).toLower();
}

// Wrats a page around body, which goes in as HTML unchanged, so callers must escape any value they
// put into it. The title is escaped here.
QString panelPage(const QString& title, const QString& body)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the title is not
    // replaced by the body. The "100%;" in the styles stays as it is, because no digit follows the
    // percent sign.
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
               "font-family:system-ui,sans-serif;background:#f4f6f0;color:#222}"
               "main{max-width:420px;padding:32px;background:#fff;border-radius:16px;box-shadow:0 12px 30px "
               "rgba(0,0,0,.12)}"
               "h2{color:#2F7A1E;margin:0 0 8px}p{color:#555}label{display:block;margin:12px 0 4px}"
               "input{width:100%;box-sizing:border-box;padding:8px;border:1px solid #ccc;border-radius:8px}"
               "button{margin-top:16px;margin-right:8px;padding:10px "
               "18px;border:0;border-radius:999px;background:#2F7A1E;color:#fff;"
               "font-weight:600;cursor:pointer}button.secondary{background:#ddd;color:#222}</style></head>"
               "<body><main>%2</main></body></html>")
        .arg(title.toHtmlEscaped(), body);
}
