/*
 * Answers a signed-in caller's requests about their own profile, plan and devices. The handlers
 * get a Caller whose session and user were already loaded, so records are looked up under that
 * user's id rather than under one the request names. JsonBody gathers field errors while a body is
 * read, and nothing is stored until body.ok() has been asked. Sessions and tunnels are dealt with
 * before the row they hang on is deleted.
 */
#include "api/panel_api.h"

#include "auth/device_payload.h"
#include "panel_log.h"
#include "tunnel/tunnel_service.h"

#include <QRegularExpression>

Reply PanelApi::profile(const Call&, const Caller& caller)
{
    return Reply::data(caller.user.toJson());
}

Reply PanelApi::updateProfile(const Call& call, const Caller& caller)
{
    static const QRegularExpression countryPattern(QStringLiteral("^[A-Za-z]{2}$"));
    JsonBody body = JsonBody::parse(call.request.body(), {"name", "country"});
    // caller is const, so changes go into a copy, which is also what the reply shows.
    User user = caller.user;
    // A member that is sent replaces the value (null clears it); one left out keeps it.
    if (body.has("name")) {
        const auto name = body.text("name", false, 100);
        user.name = name.value_or(QString()).trimmed();
    }
    if (body.has("country")) {
        const auto country = body.text("country", false, 2);
        // "de" passes and is stored as "DE", while "d1" becomes a field error. A null skips the
        // pattern.
        if (country && !countryPattern.match(*country).hasMatch())
            body.fail("country", QStringLiteral("Choose a two-letter country code."));
        user.country = country.value_or(QString()).toUpper();
    }
    if (!body.ok())
        return body.failure();
    _accounts.updateProfile(user.id, user.name, user.country);
    return Reply::data(user.toJson());
}

Reply PanelApi::deleteAccount(const Call&, const Caller& caller)
{
    // The session ids have to be read before the user is deleted, because the tunnels are released
    // by them.
    _tunnels.releaseSessions(_accounts.sessionIds(caller.user.id));
    _accounts.deleteUser(caller.user.id);
    qCInfo(lcPanel).noquote() << "Auth: account" << caller.user.id << "deleted";
    return Reply::data(QJsonObject{{"deleted", true}});
}

Reply PanelApi::entitlements(const Call&, const Caller& caller)
{
    return Reply::data(QJsonObject{
        {"plan", "free"},
        {"maxDevices", _rules.maxDevices},
        {"devicesUsed", _accounts.devices(caller.user.id, std::nullopt).size()},
    });
}

Reply PanelApi::registerDevice(const Call& call, const Caller& caller)
{
    JsonBody body = JsonBody::parse(call.request.body(),
                                    {"installationId", "platform", "model", "osVersion", "appVersion", "appBuild"});
    if (!body.ok())
        return body.failure();
    QString error;
    const auto payload = readDevicePayload(body.object(), &error);
    // The field name is cut out of the message, where it stands between backticks: "`model` is too
    // long" gives the key "model".
    if (!payload)
        return Reply::validation({{error.section(u'`', 1, 1), {error}}});
    const auto deviceId = _accounts.registerDevice(caller.user.id, *payload, now(), _rules.maxDevices);
    if (!deviceId)
        return Reply::error(403, QStringLiteral("DEVICE_LIMIT_REACHED"),
                            QStringLiteral("This account already uses %1 devices. Remove one to add this device.")
                                .arg(_rules.maxDevices));
    _accounts.attachDevice(caller.session.id, *deviceId);
    return Reply::data(*_accounts.device(caller.user.id, *deviceId, deviceId));
}

Reply PanelApi::listDevices(const Call&, const Caller& caller)
{
    return Reply::data(_accounts.devices(caller.user.id, caller.session.deviceId));
}

Reply PanelApi::removeDevice(const Call& call, const Caller& caller)
{
    bool ok = false;
    // Text that is not a number leaves ok false and gets the same 404 as an id the caller does not
    // own.
    const qint64 id = call.args.value(0).toLongLong(&ok);
    if (!ok || !_accounts.device(caller.user.id, id, std::nullopt))
        return Reply::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such device."));
    // Removing a device signs it out.
    endSessions(_accounts.sessionIdsOfDevice(id));
    // Deleted last, since its sessions are found through the device id.
    _accounts.deleteDevice(caller.user.id, id);
    return Reply::data(QJsonObject{{"removed", true}});
}
