/*
 * Answers the client's requests for bootstrap settings, the server list, a recommended server, a
 * tunnel and telemetry storage. The handlers check and normalise the input, then hand over to the
 * settings, the catalogue, the tunnel service or the database. Two documents go out through
 * `conditional`, which lets a client keep its cached copy. The two handlers that read a JSON body
 * gather its faults in a `JsonBody` and answer with them before any side effect.
 */
#include "api/panel_api.h"

#include "catalogue/bootstrap_settings.h"
#include "catalogue/server_catalogue.h"
#include "store/panel_database.h"
#include "tunnel/tunnel_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {
// 200 with the body and its tag, or 304 when the client already holds that version.
Reply conditional(const Call& call, const Rendered& rendered)
{
    // Both outcomes carry the tag, so a client that got a 304 still knows which version it holds.
    // `no-cache` permits storing but demands revalidation, which is what brings `If-None-Match`
    // back on the next request.
    Reply reply;
    if (etagMatches(call.header("If-None-Match"), rendered.etag)) {
        reply.status = 304;
    } else {
        reply.contentType = "application/json; charset=utf-8";
        reply.body = rendered.body;
    }
    reply.header("ETag", rendered.etag);
    reply.header("Cache-Control", "no-cache");
    return reply;
}

// Accepts 1 to 128 bytes from 0x21 to 0x7e, so a space (0x20) fails. Bytes of 0x80 and up fail
// with either kind of `char`: negative when signed, above 0x7e when unsigned. What passes is plain
// ASCII, which `provisionTunnel` can convert with `fromLatin1` without loss.
bool printableKey(const QByteArray& key)
{
    if (key.isEmpty() || key.size() > 128)
        return false;
    for (char c : key) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}
} // namespace

Reply PanelApi::bootstrapDocument(const Call& call)
{
    // A missing, non-numeric or negative build counts as 0 instead of failing the request.
    bool ok = false;
    qint64 build = call.request.query().queryItemValue(QStringLiteral("build")).toLongLong(&ok);
    if (!ok || build < 0)
        build = 0;
    return conditional(call, _bootstrap.rendered(build));
}

Reply PanelApi::servers(const Call& call, const Caller&)
{
    const QString protocol = call.request.query().queryItemValue(QStringLiteral("protocol")).left(32);
    return conditional(call, _catalogue.list(protocol));
}

Reply PanelApi::recommendedServer(const Call&, const Caller&)
{
    const auto server = _catalogue.recommended(QStringLiteral("wireguard"));
    return Reply::data(server ? server->toJson(_catalogue.load(*server)) : QJsonObject{});
}

Reply PanelApi::provisionTunnel(const Call& call, const Caller& caller)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"serverId", "protocol"});
    const auto serverId = body.text("serverId", false, 64);
    const auto protocol = body.text("protocol", false, 32);
    if (protocol && *protocol != u"wireguard")
        body.fail("protocol", QStringLiteral("Only wireguard tunnels are offered."));
    if (!body.ok())
        return body.failure();
    const QByteArray key = call.header("Idempotency-Key");
    if (!key.isEmpty() && !printableKey(key))
        return Reply::error(400, QStringLiteral("BAD_REQUEST"),
                            QStringLiteral("The Idempotency-Key header is not valid."));
    if (!caller.user.emailVerified)
        return Reply::error(403, QStringLiteral("EMAIL_NOT_VERIFIED"),
                            QStringLiteral("Confirm your e-mail address to connect."));
    return _tunnels.provision(caller.session, serverId.value_or(QString()), QString::fromLatin1(key));
}

Reply PanelApi::telemetry(const Call& call, const Caller& caller)
{
    JsonBody body = JsonBody::parse(call.request.body(), {"events", "deviceId"});
    const auto events = body.array("events", true);
    const auto deviceId = body.text("deviceId", false, 64);
    if (events && events->size() > 100)
        body.fail("events", QStringLiteral("At most 100 events per batch."));
    struct Event {
        QString name;
        QString occurredAt;
        QString properties;
    };
    // A batch is stored whole or not at all: one bad event makes `body.ok()` false, and the return
    // below comes before the insert. A batch of 101 skips the loop and reports just the size.
    QList<Event> accepted;
    if (events && events->size() <= 100) {
        for (qsizetype i = 0; i < events->size(); ++i) {
            const QString field = QStringLiteral("events.%1").arg(i);
            const QJsonValue item = events->at(i);
            // `toObject` gives an empty object for other JSON types, so the lookups below still
            // work and the `isObject` test reports the fault.
            const QJsonObject event = item.toObject();
            const QString name = event.value("name").toString();
            const QString occurredAt = event.value("occurredAt").toString();
            const QJsonValue properties = event.value("properties");
            if (!item.isObject() || name.isEmpty() || name.size() > 100)
                body.fail(field, QStringLiteral("Each event needs a `name` of 1 to 100 characters."));
            else if (!QDateTime::fromString(occurredAt, Qt::ISODateWithMs).isValid())
                body.fail(field, QStringLiteral("`occurredAt` must be an ISO-8601 date-time."));
            else if (!properties.isUndefined() && !properties.isObject())
                body.fail(field, QStringLiteral("`properties` must be an object."));
            else
                accepted.append(Event{name, occurredAt,
                                      properties.isObject() ? QString::fromUtf8(
                                          QJsonDocument(properties.toObject()).toJson(QJsonDocument::Compact))
                                                            : QString()});
        }
    }
    if (!body.ok())
        return body.failure();
    const qint64 at = now();
    _db.transaction([&] {
        for (const Event& event : accepted) {
            Statement& q = _db.prepare(
                "INSERT INTO telemetry_events (user_id, device_id, name, occurred_at, properties, received_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            q.bind(1, caller.user.id);
            deviceId ? q.bind(2, *deviceId) : q.bindNull(2);
            q.bind(3, event.name).bind(4, event.occurredAt);
            // An event without properties is stored as NULL, while an empty object was serialised
            // as `{}` and is stored as that text.
            event.properties.isEmpty() ? q.bindNull(5) : q.bind(5, event.properties);
            q.bind(6, at).run();
        }
    });
    return Reply::data(QJsonObject{{"accepted", int(accepted.size())}}, 202);
}
