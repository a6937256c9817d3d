/*
 * Reads the provisioning and heartbeat payloads into plain structs, member by member. A nested
 * member that is not an object is replaced by an empty one, so lookups beneath it need no checks
 * of their own.
 */
#include "core/services/vpn/tunnel_session.h"

#include "core/helpers/json_read.h"

namespace {
QJsonObject objectOrEmpty(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}
} // namespace

TunnelSession TunnelSession::fromJson(const QJsonObject& payload)
{
    TunnelSession session;
    session.server = VpnServerEntity::fromJson(objectOrEmpty(payload.value(QLatin1String("server"))));
    session.config = JsonRead::textOrEmpty(payload.value(QLatin1String("config")));
    // With "peer" missing or a string, the endpoint is looked up in an empty object and isUsable()
    // ends up false.
    session.endpoint =
        JsonRead::textOrEmpty(objectOrEmpty(payload.value(QLatin1String("peer"))).value(QLatin1String("endpoint")));
    return session;
}

TunnelTransfer TunnelTransfer::fromJson(const QJsonObject& transfer)
{
    TunnelTransfer result;
    result.rxBytes = VpnServerEntity::toInt(transfer.value(QLatin1String("rxBytes")));
    result.txBytes = VpnServerEntity::toInt(transfer.value(QLatin1String("txBytes")));
    const QJsonValue measuredAt = transfer.value(QLatin1String("measuredAt"));
    if (measuredAt.isString()) {
        const QDateTime parsed = QDateTime::fromString(measuredAt.toString(), Qt::ISODateWithMs);
        // Text that is not a valid ISO date leaves measuredAt unset, just like an absent member.
        if (parsed.isValid())
            result.measuredAt = parsed;
    }
    return result;
}
