/*
 * Converts a proxy between its JSON object and its value, host, port and scheme in that order.
 */
#include "core/entities/proxy_endpoint.h"

#include "core/helpers/json_read.h"
#include "core/helpers/ordered_json_writer.h"

ProxyEndpoint ProxyEndpoint::fromJson(const QJsonObject& json)
{
    const QJsonValue scheme = json.value(QLatin1StringView("scheme"));
    // Just a missing or null scheme becomes "https"; a scheme that is present, even an empty
    // string, goes through JsonRead::text instead.
    return ProxyEndpoint(JsonRead::textOrEmpty(json.value(QLatin1StringView("host"))),
                         JsonRead::toInt(json.value(QLatin1StringView("port"))),
                         scheme.isNull() || scheme.isUndefined() ? QStringLiteral("https") : JsonRead::text(scheme));
}

void ProxyEndpoint::writeJson(OrderedJsonWriter& writer) const
{
    writer.beginObject();
    writer.key(QLatin1StringView("host"));
    writer.value(_host);
    writer.key(QLatin1StringView("port"));
    writer.value(qint64(_port));
    writer.key(QLatin1StringView("scheme"));
    writer.value(_scheme);
    writer.endObject();
}
