/*
 * Maps the lookup service's JSON to the model, and the model to the app's own JSON or to the
 * screen entity. Reading goes through one typed helper that separates missing members from
 * mistyped ones. The names read differ from the names written ("ip" is read, "query" is written),
 * so the output of toJson is not input for fromJson.
 */
#include "features/network_info/data/models/network_info_model.h"

#include "core/helpers/json_read.h"
#include "core/helpers/ordered_json_writer.h"

namespace {
bool absent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// A member that is absent or null is none; one of another type than `kind` fails the lookup.
template <typename Read>
auto typed(const QJsonObject& json, const char* key, bool (QJsonValue::*is)() const, const char* kind, Read read)
    -> std::optional<decltype(read(QJsonValue()))>
{
    const QJsonValue v = json.value(QLatin1StringView(key));
    if (absent(v))
        return std::nullopt;
    if (!(v.*is)())
        throw MalformedRecord(std::string("network info: ") + key + " is not " + kind);
    return read(v);
}

std::optional<QString> text(const QJsonObject& json, const char* key)
{
    return typed(json, key, &QJsonValue::isString, "a text", [](const QJsonValue& v) { return v.toString(); });
}

std::optional<double> number(const QJsonObject& json, const char* key)
{
    return typed(json, key, &QJsonValue::isDouble, "a number", [](const QJsonValue& v) { return v.toDouble(); });
}

std::optional<QJsonObject> object(const QJsonObject& json, const char* key)
{
    return typed(json, key, &QJsonValue::isObject, "an object", [](const QJsonValue& v) { return v.toObject(); });
}
} // namespace

NetworkInfoModel NetworkInfoModel::fromJson(const QJsonObject& json)
{
    NetworkInfoModel m;
    // The service's boolean becomes a word; anything isTrue does not accept counts as "fail", and
    // parsing still goes on.
    m.status =
        JsonRead::isTrue(json.value(QLatin1StringView("success"))) ? QStringLiteral("success") : QStringLiteral("fail");
    m.query = text(json, "ip");
    m.country = text(json, "country");
    m.countryCode = text(json, "country_code");
    // The names cross over here: `region` takes the code, and `regionName` takes the member called
    // "region".
    m.region = text(json, "region_code");
    m.regionName = text(json, "region");
    m.city = text(json, "city");
    m.zip = text(json, "postal");
    m.lat = number(json, "latitude");
    m.lon = number(json, "longitude");
    // A missing or null object leaves its fields empty; one of another type throws.
    if (const auto timezone = object(json, "timezone"))
        m.timezone = text(*timezone, "id");
    if (const auto connection = object(json, "connection")) {
        m.isp = text(*connection, "isp");
        m.org = text(*connection, "org");
        // Read without the typed helper, so its JSON type is not checked here; JsonRead::text
        // turns it into text.
        const QJsonValue asn = connection->value(QLatin1StringView("asn"));
        if (!absent(asn)) {
            // With asn read as "64500" and org "Example Net" this gives "AS64500 Example Net". The
            // isp is used only when org is absent, not when it is empty; without a holder,
            // trimming drops the trailing space and leaves "AS64500".
            const QString holder = m.org.value_or(m.isp.value_or(QString()));
            m.as = (QStringLiteral("AS") + JsonRead::text(asn) + QLatin1Char(' ') + holder).trimmed();
        }
    }
    return m;
}

QByteArray NetworkInfoModel::toJson() const
{
    OrderedJsonWriter w;
    // Hides the file's reading helper of the same name inside this method, and writes null for a
    // missing coordinate so that its key stays in the output.
    auto number = [&w](const std::optional<double>& v) {
        if (v)
            w.value(*v);
        else
            w.null();
    };
    // The order of these calls is the order of the keys in the output, and each key must be
    // followed by its value.
    w.beginObject();
    w.key(QLatin1StringView("status"));
    w.value(status);
    w.key(QLatin1StringView("country"));
    w.value(country);
    w.key(QLatin1StringView("countryCode"));
    w.value(countryCode);
    w.key(QLatin1StringView("region"));
    w.value(region);
    w.key(QLatin1StringView("regionName"));
    w.value(regionName);
    w.key(QLatin1StringView("city"));
    w.value(city);
    w.key(QLatin1StringView("zip"));
    w.value(zip);
    w.key(QLatin1StringView("lat"));
    number(lat);
    w.key(QLatin1StringView("lon"));
    number(lon);
    w.key(QLatin1StringView("timezone"));
    w.value(timezone);
    w.key(QLatin1StringView("isp"));
    w.value(isp);
    w.key(QLatin1StringView("org"));
    w.value(org);
    w.key(QLatin1StringView("as"));
    w.value(as);
    w.key(QLatin1StringView("query"));
    w.value(query);
    w.endObject();
    return w.take();
}

// Status, region code, coordinates, org and `as` are dropped. The entity cannot tell a failed
// answer from a good one, so the status has to be checked before converting, as the data source
// does.
NetworkInfoEntity NetworkInfoModel::toEntity() const
{
    NetworkInfoEntity e;
    e.country = country;
    e.countryCode = countryCode;
    e.regionName = regionName;
    e.city = city;
    e.zip = zip;
    e.timezone = timezone;
    e.isp = isp;
    e.query = query;
    return e;
}
