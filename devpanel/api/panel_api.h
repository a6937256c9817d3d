#pragma once

#include "auth/accounts.h"
#include "auth/credentials.h"
#include "auth/hash_pool.h"
#include "auth/login_throttle.h"
#include "http/json_body.h"
#include "http/route_server.h"

class BootstrapSettings;
class Clock;
class ServerCatalogue;
class TokenVault;
class TunnelService;

// The rules of the account service.
struct AccountRules {
    qint64 tokenLifetimeMs = 30LL * 24 * 3600 * 1000;
    Credentials::HashCost hashCost = Credentials::HashCost::Interactive;
    QStringList blockedDomains;
    int maxDevices = 5;
    qint64 resendCooldownMs = 60'000;
    qint64 codeLifetimeMs = 15 * 60'000;
    qint64 resetLifetimeMs = 60 * 60'000;
    // Failed sign-ins per address and caller before a pause, and per address from all
    // callers together: high, so that only a distributed attack locks the owner out.
    int loginAttempts = 5;
    int accountLoginAttempts = 100;
    qint64 loginWindowMs = 15 * 60'000;
    int hashWorkers = 2;
    int hashQueue = 32;
    int codeAttempts = 5;
    // Where links in e-mails point (the API listener as a browser reaches it).
    QString publicUrl;
};

// Everything under /api/v1/, the pages of the service (browser challenge, password
// reset) and the /dev/ admin endpoints, installed on the API listener.
class PanelApi {
public:
    PanelApi(PanelDatabase& db, Clock& clock, Accounts& accounts, TokenVault& vault, ServerCatalogue& catalogue,
             BootstrapSettings& bootstrap, TunnelService& tunnels, AccountRules rules);

    void install(RouteServer& server);

private:
    struct Caller {
        Session session;
        User user;
    };
    using AuthedHandler = std::function<Reply(const Call&, const Caller&)>;

    PanelDatabase& _db;
    Clock& _clock;
    Accounts& _accounts;
    TokenVault& _vault;
    ServerCatalogue& _catalogue;
    BootstrapSettings& _bootstrap;
    TunnelService& _tunnels;
    AccountRules _rules;
    LoginThrottle _callerThrottle;
    LoginThrottle _accountThrottle;
    HashPool _hashing;

    qint64 now() const;
    Handler authed(AuthedHandler handler);
    std::optional<Caller> authenticate(const Call& call, Reply* failure);
    Reply sessionReply(const User& user, const std::optional<QJsonObject>& device, int status);
    std::optional<Reply> checkAttestation(const std::optional<QJsonObject>& attestation);
    void sendVerificationCode(const User& user);
    void endSessions(const QList<qint64>& sessionIds);
    // Sets a new password (already hashed) through a reset link; the reason when it cannot.
    std::optional<QString> useResetLink(const QString& token, const QString& passwordHash);
    // Hashes `password` on the hashing pool, then answers with `finish` on the event loop;
    // `busy` when the pool is full.
    QFuture<Reply> withPasswordHash(const QString& password, Reply busy, std::function<Reply(const QString&)> finish);
    static Reply busyReply();
    static Reply emailTaken();

    // Sign-in, sign-up and e-mail (auth_api.cpp).
    QFuture<Reply> registerAccount(const Call& call);
    QFuture<Reply> login(const Call& call);
    Reply finishLogin(const QString& address, const QString& callerKey, const std::optional<QJsonObject>& device,
                      bool valid);
    Reply social(const Call& call);
    Reply resendCode(const Call& call, const Caller& caller);
    Reply verifyCode(const Call& call, const Caller& caller);
    Reply forgotPassword(const Call& call);
    QFuture<Reply> resetPassword(const Call& call);
    Reply attestNonce(const Call& call);
    Reply endSession(const Call& call, const Caller& caller);
    Reply endAllSessions(const Call& call, const Caller& caller);

    // Profile and devices (account_api.cpp).
    Reply profile(const Call& call, const Caller& caller);
    Reply updateProfile(const Call& call, const Caller& caller);
    Reply deleteAccount(const Call& call, const Caller& caller);
    Reply entitlements(const Call& call, const Caller& caller);
    Reply registerDevice(const Call& call, const Caller& caller);
    Reply listDevices(const Call& call, const Caller& caller);
    Reply removeDevice(const Call& call, const Caller& caller);

    // Bootstrap, catalogue, tunnels, telemetry (service_api.cpp).
    Reply bootstrapDocument(const Call& call);
    Reply servers(const Call& call, const Caller& caller);
    Reply recommendedServer(const Call& call, const Caller& caller);
    Reply provisionTunnel(const Call& call, const Caller& caller);
    Reply telemetry(const Call& call, const Caller& caller);

    // Browser pages (service_pages.cpp).
    Reply challengePage(const Call& call);
    Reply challengeAnswer(const Call& call);
    Reply resetPage(const Call& call);
    QFuture<Reply> resetForm(const Call& call);

    // Admin endpoints (admin_api.cpp).
    void installAdmin(RouteServer& server);
    Reply setMaintenance(const Call& call);
    Reply setUpdate(const Call& call);
    Reply setAttestation(const Call& call);
    Reply suspendAccount(const Call& call);
    Reply replaceServers(const Call& call);
    Reply telemetryEvents(const Call& call);
};

// Validation shared by the endpoints.
bool isEmailAddress(const QString& email);
QString emailDomain(const QString& email);
// A minimal page in the panel's style.
QString panelPage(const QString& title, const QString& body);
