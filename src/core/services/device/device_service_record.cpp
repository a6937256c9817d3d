/*
 * Builds a device record from one JSON object, where the platform is upper-cased and the last-seen
 * time is kept only if it parses.
 */
#include "core/services/device/device_service_record.h"

#include "core/helpers/json_read.h"

DeviceRecord DeviceRecord::fromJson(const QJsonObject& json)
{
    DeviceRecord record;
    record.id = JsonRead::textOrEmpty(json.value(QLatin1StringView("id")));
    record.current = JsonRead::isTrue(json.value(QLatin1StringView("current")));
    record.model = JsonRead::textOrEmpty(json.value(QLatin1StringView("model")));
    // Brings differing spellings to one form, so "ios" and "iOS" both become "IOS".
    record.platform = JsonRead::textOrEmpty(json.value(QLatin1StringView("platform"))).toUpper();
    record.osVersion = JsonRead::textOrEmpty(json.value(QLatin1StringView("osVersion")));
    record.appVersion = JsonRead::textOrEmpty(json.value(QLatin1StringView("appVersion")));
    const QDateTime seen =
        QDateTime::fromString(JsonRead::textOrEmpty(json.value(QLatin1StringView("lastSeenAt"))), Qt::ISODateWithMs);
    // An empty or malformed text parses to an invalid date-time, and the optional then stays
    // unset.
    if (seen.isValid())
        record.lastSeenAt = seen;
    return record;
}
