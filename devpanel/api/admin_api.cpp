/*
 * Registers the /dev endpoints and answers them: reading and changing the bootstrap switches,
 * suspending accounts, replacing the server list, and listing recorded mail and telemetry. Each
 * route is wrapped in adminGuarded before a handler sees the request. The three switch setters
 * follow one path: parse the body, copy the current switches, overwrite their own fields, pass the
 * whole copy to _bootstrap.change and reply with the state read back. A setter overwrites all of
 * its fields, so an optional member that is left out returns to its default instead of keeping its
 * former value.
 */
#include "api/panel_api.h"

#include "api/admin_guard.h"
#include "catalogue/bootstrap_settings.h"
#include "catalogue/server_catalogue.h"
#include "panel_log.h"
#include "store/panel_database.h"

#include <QJsonDocument>

namespace {
// 1,048,576, passed for the PUT route alone; the other routes rely on the default of
// RouteServer::route.
constexpr qsizetype kServerListLimit = 1024 * 1024;

QJsonObject stateJson(const BootstrapSwitches& s)
{
    QJsonObject object = s.toJson();
    object.remove("updatedAt");
    return object;
}

} // namespace

void PanelApi::installAdmin(RouteServer& server)
{
    // Turns a member function into a guarded Handler, so a route added through bind gets the
    // loopback and JSON checks with it. The lambda holds this, so the PanelApi must live as long
    // as the routes do.
    const auto bind = [this](Reply (PanelApi::*method)(const Call&)) {
        return adminGuarded([this, method](const Call& call) { return (this->*method)(call); });
    };

    server.route("GET", "/dev/outbox", adminGuarded([this](const Call&) { return Reply::json(_accounts.outbox()); }));
    server.route("GET", "/dev/state",
                 adminGuarded([this](const Call&) { return Reply::json(stateJson(_bootstrap.switches())); }));
    server.route("POST", "/dev/maintenance", bind(&PanelApi::setMaintenance));
    server.route("POST", "/dev/update", bind(&PanelApi::setUpdate));
    server.route("POST", "/dev/attestation", bind(&PanelApi::setAttestation));
    server.route("POST", "/dev/accounts/suspend", bind(&PanelApi::suspendAccount));
    server.route("GET", "/dev/servers",
                 adminGuarded([this](const Call&) { return Reply::json(serverListConfigJson(_catalogue.servers())); }));
    server.route("PUT", "/dev/servers", bind(&PanelApi::replaceServers), kServerListLimit);
    server.route("GET", "/dev/telemetry", bind(&PanelApi::telemetryEvents));
}

Reply PanelApi::setMaintenance(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"enabled", "message"});
    const auto enabled = body.boolean("enabled", true);
    const auto message = body.text("message", false, 500);
    if (!body.ok())
        return body.failure();
    BootstrapSwitches s = _bootstrap.switches();
    // Dereferenced without a test because the member is required: had it been missing, body.ok()
    // would have ended the call above.
    s.maintenance = *enabled;
    s.maintenanceMessage = message.value_or(QString());
    _bootstrap.change(s);
    qCInfo(lcPanel).noquote() << "Admin: maintenance" << (*enabled ? "on" : "off");
    return Reply::json(stateJson(_bootstrap.switches()));
}

Reply PanelApi::setUpdate(const Call& call)
{
    JsonBody body =
        JsonBody::parse(call.request.body(), {"required", "message", "storeUrl", "minimumBuild", "latestBuild"});
    const auto required = body.boolean("required", true);
    const auto message = body.text("message", false, 500);
    const auto storeUrl = body.text("storeUrl", false, 500);
    const auto minimumBuild = body.integer("minimumBuild", false);
    const auto latestBuild = body.integer("latestBuild", false);
    // Pairs each value with its field name so that both share one range check. 2147483647 is the
    // largest 32-bit int; 2147483648 would not survive the int() casts further down.
    for (const auto& [field, value] :
         {std::pair{"minimumBuild", minimumBuild}, std::pair{"latestBuild", latestBuild}}) {
        if (value && (*value < 0 || *value > 2147483647))
            body.fail(QString::fromLatin1(field), QStringLiteral("Must be a build number."));
    }
    if (!body.ok())
        return body.failure();
    BootstrapSwitches s = _bootstrap.switches();
    s.updateRequired = *required;
    s.updateMessage = message.value_or(QString());
    s.storeUrl = storeUrl.value_or(QString());
    // A build that was left out becomes 0.
    s.minimumBuild = int(minimumBuild.value_or(0));
    s.latestBuild = int(latestBuild.value_or(0));
    _bootstrap.change(s);
    qCInfo(lcPanel).noquote() << "Admin: forced update" << (*required ? "on" : "off");
    return Reply::json(stateJson(_bootstrap.switches()));
}

Reply PanelApi::setAttestation(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"required", "method", "turnstileSiteKey"});
    const auto required = body.boolean("required", true);
    const auto method = body.text("method", false, 32);
    const auto siteKey = body.text("turnstileSiteKey", false, 200);
    const QStringList methods{"TURNSTILE", "PLAY_INTEGRITY", "APP_ATTEST"};
    if (method && !methods.contains(*method))
        body.fail("method", QStringLiteral("One of TURNSTILE, PLAY_INTEGRITY, APP_ATTEST."));
    if (!body.ok())
        return body.failure();
    BootstrapSwitches s = _bootstrap.switches();
    s.attestationRequired = *required;
    // With no method given, required true selects TURNSTILE and required false clears the method.
    // checkAttestation compares the type a client sends with this value.
    s.attestationMethod = method.value_or(*required ? QStringLiteral("TURNSTILE") : QString());
    s.turnstileSiteKey = siteKey.value_or(QStringLiteral("devpanel-site-key"));
    _bootstrap.change(s);
    qCInfo(lcPanel).noquote() << "Admin: attestation" << (*required ? s.attestationMethod : QStringLiteral("off"));
    return Reply::json(stateJson(_bootstrap.switches()));
}

Reply PanelApi::suspendAccount(const Call& call)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"email", "suspended"});
    const auto email = body.text("email", true, 254);
    const auto suspended = body.boolean("suspended", false);
    if (!body.ok())
        return body.failure();
    // A body with just an email suspends the account, since a missing "suspended" counts as true.
    // Only the flag is changed here; authenticate, finishLogin and social read it on the next
    // request and answer 403.
    if (!_accounts.setSuspended(email->trimmed(), suspended.value_or(true)))
        return Reply::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No account uses that address."));
    qCInfo(lcPanel).noquote() << "Admin: account" << (suspended.value_or(true) ? "suspended" : "restored");
    return Reply::json(QJsonObject{{"email", email->trimmed()}, {"suspended", suspended.value_or(true)}});
}

Reply PanelApi::replaceServers(const Call& call)
{
    QString error;
    // The whole list is parsed before the catalogue is touched, so a bad one leaves the current
    // servers in place.
    auto servers = parseServerList(call.request.body(), &error);
    if (!servers)
        return Reply::error(422, QStringLiteral("VALIDATION_FAILED"), error, {{"servers", {error}}});
    _catalogue.replace(*servers);
    qCInfo(lcPanel).noquote() << "Admin: server list replaced," << servers->size() << "servers";
    return Reply::json(serverListConfigJson(_catalogue.servers()));
}

Reply PanelApi::telemetryEvents(const Call&)
{
    QJsonArray events;
    Statement& q =
        _db.prepare("SELECT user_id, device_id, name, occurred_at, properties FROM telemetry_events ORDER BY id");
    while (q.next()) {
        // The user id goes out as a string, so a reader that keeps JSON numbers as doubles cannot
        // round it. A NULL device or NULL properties become JSON null, while stored properties
        // that do not parse as an object come out as {}.
        events.append(QJsonObject{
            {"userId", QString::number(q.integer(0))},
            {"deviceId", q.isNull(1) ? QJsonValue() : QJsonValue(q.text(1))},
            {"name", q.text(2)},
            {"occurredAt", q.text(3)},
            {"properties", q.isNull(4) ? QJsonValue() : QJsonDocument::fromJson(q.text(4).toUtf8()).object()},
        });
    }
    return Reply::json(events);
}
