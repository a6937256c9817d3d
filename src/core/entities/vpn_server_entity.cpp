/*
 * Builds immutable server records from JSON and writes them back with a fixed key order. Each
 * filled value points to one shared constant record, and the accessors reach it through a lookup
 * that also serves values without one. Both text forms come from the same object writer, and the
 * QJsonObject form is parsed back from that text, so the forms can't drift apart.
 */
#include "core/entities/vpn_server_entity.h"

#include "core/helpers/json_read.h"
#include "core/helpers/ordered_json_writer.h"

#include <QJsonDocument>

namespace {
const QLatin1StringView kId("id");
const QLatin1StringView kName("name");
const QLatin1StringView kHostname("hostname");
const QLatin1StringView kCountry("country");
const QLatin1StringView kCode("code");
const QLatin1StringView kFlag("flag");
const QLatin1StringView kCity("city");
const QLatin1StringView kLoadPercent("loadPercent");
const QLatin1StringView kProtocols("protocols");
const QLatin1StringView kProxy("proxy");
} // namespace

VpnServerEntity::VpnServerEntity(Fields fields) : _d(std::make_shared<const Fields>(std::move(fields)))
{
}

QStringList VpnServerEntity::defaultProtocols()
{
    static const QStringList protocols{QStringLiteral("wireguard")};
    return protocols;
}

const VpnServerEntity::Fields& VpnServerEntity::_fields() const
{
    // A default-constructed value holds no record, so its accessors return references into this
    // static one, which stay valid after the value is gone.
    static const Fields empty;
    return _d ? *_d : empty;
}

VpnServerEntity VpnServerEntity::fromJson(const QJsonObject& json)
{
    Fields f;
    f.id = JsonRead::textOrEmpty(json.value(kId));
    f.name = JsonRead::textOrEmpty(json.value(kName));
    f.hostname = JsonRead::optionalText(json.value(kHostname));
    const QJsonValue country = json.value(kCountry);
    // A country that is missing or not an object is no error: code and name stay empty and the
    // flag stays unset.
    if (country.isObject()) {
        const QJsonObject c = country.toObject();
        f.countryCode = JsonRead::textOrEmpty(c.value(kCode));
        f.countryName = JsonRead::textOrEmpty(c.value(kName));
        f.flag = JsonRead::optionalText(c.value(kFlag));
    }
    f.city = JsonRead::optionalText(json.value(kCity));
    f.loadPercent = toInt(json.value(kLoadPercent));
    const QJsonValue protocols = json.value(kProtocols);
    // A list replaces the default even when it is empty, so [] yields no protocols, while a
    // missing or null entry keeps ["wireguard"].
    if (protocols.isArray()) {
        const QJsonArray list = protocols.toArray();
        QStringList texts;
        texts.reserve(list.size());
        for (const QJsonValue& p : list)
            texts.append(JsonRead::text(p));
        f.protocols = std::move(texts);
    } else if (!protocols.isNull() && !protocols.isUndefined()) {
        throw MalformedRecord("server record: protocols is not a list");
    }
    const QJsonValue proxy = json.value(kProxy);
    // Unlike protocols, a proxy of the wrong type is ignored and leaves the field unset.
    if (proxy.isObject())
        f.proxy = ProxyEndpoint::fromJson(proxy.toObject());
    return VpnServerEntity(std::move(f));
}

QList<VpnServerEntity> VpnServerEntity::listFromJson(const QJsonArray& array)
{
    QList<VpnServerEntity> servers;
    servers.reserve(array.size());
    for (const QJsonValue& element : array) {
        // Non-objects are skipped, but a MalformedRecord thrown for one element leaves the loop,
        // and no partial list is returned.
        if (element.isObject())
            servers.append(fromJson(element.toObject()));
    }
    return servers;
}

void VpnServerEntity::writeJson(OrderedJsonWriter& w) const
{
    const Fields& f = _fields();
    w.beginObject();
    w.key(kId);
    w.value(f.id);
    w.key(kName);
    w.value(f.name);
    w.key(kHostname);
    w.value(f.hostname);
    w.key(kCountry);
    w.beginObject();
    w.key(kCode);
    w.value(f.countryCode);
    w.key(kName);
    w.value(f.countryName);
    w.key(kFlag);
    w.value(f.flag);
    w.endObject();
    w.key(kCity);
    w.value(f.city);
    w.key(kLoadPercent);
    w.value(qint64(f.loadPercent));
    w.key(kProtocols);
    w.beginArray();
    for (const QString& p : f.protocols)
        w.value(p);
    w.endArray();
    // The key is left out rather than written as null; reading a record without it leaves the
    // proxy unset again.
    if (f.proxy) {
        w.key(kProxy);
        f.proxy->writeJson(w);
    }
    w.endObject();
}

QByteArray VpnServerEntity::toJsonText() const
{
    OrderedJsonWriter writer;
    writeJson(writer);
    return writer.take();
}

QJsonObject VpnServerEntity::toJson() const
{
    // QJsonObject sorts its keys itself, so the written order survives only in the text form.
    return QJsonDocument::fromJson(toJsonText()).object();
}

QByteArray VpnServerEntity::listToJsonText(const QList<VpnServerEntity>& servers)
{
    OrderedJsonWriter writer;
    writer.beginArray();
    for (const VpnServerEntity& server : servers)
        server.writeJson(writer);
    writer.endArray();
    return writer.take();
}

int VpnServerEntity::toInt(const QJsonValue& value)
{
    return JsonRead::toInt(value, 0);
}

QString VpnServerEntity::location() const
{
    const Fields& f = _fields();
    // An empty city counts as none, which avoids a leading comma: "Paris" with "France" gives
    // "Paris, France", an empty city just "France".
    if (f.city && !f.city->isEmpty())
        return *f.city + QStringLiteral(", ") + f.countryName;
    return f.countryName;
}

QString VpnServerEntity::flagAsset() const
{
    // Country code "DE" gives "assets/flags/de.png".
    return QStringLiteral("assets/flags/") + _fields().countryCode.toLower() + QStringLiteral(".png");
}
