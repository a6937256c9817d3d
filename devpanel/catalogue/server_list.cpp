/*
 * Converts server lists between JSON and ServerEntry values and supplies a demo list. The byte
 * overload of parseServerList unwraps the document and hands the array to the other overload,
 * which checks the entries in order and gives up at the first wrong one. Callers therefore get the
 * whole list or nullopt with a message, never a part of it. toConfigJson writes a form that
 * parseServerList reads back, while toJson takes the load to show from its caller.
 */
#include "catalogue/server_list.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

// A flag is a pair of Unicode regional indicator symbols, which run from 0x1F1E6 for A. "DE" gives
// 0x1F1E9 and 0x1F1EA, drawn together as one flag. The code must consist of the letters A to Z,
// since other characters would land outside that range.
QString flagEmoji(const QString& countryCode)
{
    QString flag;
    for (QChar c : countryCode.toUpper()) {
        const char32_t symbol = 0x1F1E6 + char32_t(c.unicode() - u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

// An empty hostname or city is written as null, which readText treats as absent, so both survive a
// round trip as empty.
QJsonObject ServerEntry::toJson(int loadPercent) const
{
    return QJsonObject{
        {"id", id},
        {"name", name},
        {"hostname", hostname.isEmpty() ? QJsonValue() : QJsonValue(hostname)},
        {"country", QJsonObject{{"code", countryCode}, {"name", countryName}, {"flag", flagEmoji(countryCode)}}},
        {"city", city.isEmpty() ? QJsonValue() : QJsonValue(city)},
        {"loadPercent", loadPercent},
        {"protocols", QJsonArray::fromStringList(protocols)},
    };
}

// Writes the base load, not the live one: parseServerList reads `loadPercent` back into
// `baseLoad`, and a live figure would have the tunnels counted again on top. `capacity` appears
// only in this form. The flag is written too but ignored on reading, as it follows from the
// country code.
QJsonObject ServerEntry::toConfigJson() const
{
    QJsonObject object = toJson(baseLoad);
    object.insert("capacity", capacity);
    return object;
}

QJsonArray serverListConfigJson(const QList<ServerEntry>& servers)
{
    QJsonArray array;
    for (const ServerEntry& server : servers)
        array.append(server.toConfigJson());
    return array;
}

namespace {
// An absent or null optional member succeeds and leaves `out` as it was. Unlike the device
// payload's reader, this one does not trim, so blanks around a value are kept. `index` is the
// entry's position counted from 0 and serves only the message.
bool readText(const QJsonObject& object, const QString& key, bool required, QString* out, QString* error, int index)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            *error = QStringLiteral("server %1: `%2` is required").arg(index).arg(key);
        return !required;
    }
    if (!value.isString() || value.toString().size() > 200) {
        *error = QStringLiteral("server %1: `%2` must be a text of at most 200 characters").arg(index).arg(key);
        return false;
    }
    *out = value.toString();
    return true;
}

// Serves `capacity` as well as percentages, hence the range as parameters. An absent or null
// member takes `fallback`, which is not checked against the range.
bool readPercent(const QJsonObject& object, const QString& key, int fallback, int low, int high, int* out,
                 QString* error, int index)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        *out = fallback;
        return true;
    }
    const double number = value.toDouble(-1);
    // The range is tested before the conversion to int, so the cast cannot overflow. 34 passes,
    // while 34.5 becomes 34, differs from the original and is refused.
    if (!value.isDouble() || number < low || number > high || int(number) != number) {
        *error = QStringLiteral("server %1: `%2` must be a whole number from %3 to %4")
                     .arg(index)
                     .arg(key)
                     .arg(low)
                     .arg(high);
        return false;
    }
    *out = int(number);
    return true;
}
} // namespace

// Each entry is fully checked before it is appended, and the messages give its position counted
// from 0. Members that are not read here are ignored.
std::optional<QList<ServerEntry>> parseServerList(const QJsonArray& array, QString* error)
{
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    static const QRegularExpression countryPattern(QStringLiteral("^[A-Z]{2}$"));
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.:-]{1,253}$"));
    QList<ServerEntry> servers;
    QSet<QString> ids;
    int index = 0;
    for (const QJsonValue& item : array) {
        if (!item.isObject()) {
            *error = QStringLiteral("server %1: must be an object").arg(index);
            return std::nullopt;
        }
        const QJsonObject object = item.toObject();
        ServerEntry server;
        if (!readText(object, "id", true, &server.id, error, index)
            || !readText(object, "name", true, &server.name, error, index)
            || !readText(object, "hostname", false, &server.hostname, error, index)
            || !readText(object, "city", false, &server.city, error, index))
            return std::nullopt;
        if (!idPattern.match(server.id).hasMatch()) {
            *error = QStringLiteral("server %1: `id` may hold only letters, digits, '.', '_' and '-'").arg(index);
            return std::nullopt;
        }
        // Ids must be unique because ServerCatalogue finds servers and counts tunnels by id. The
        // comparison is case-sensitive, so "de-1" and "DE-1" are two servers.
        if (ids.contains(server.id)) {
            *error = QStringLiteral("server %1: the id %2 is used twice").arg(index).arg(server.id);
            return std::nullopt;
        }
        ids.insert(server.id);
        // The hostname is optional, so an empty one skips the pattern. The pattern checks
        // characters and length only; its colon lets IPv6 addresses through.
        if (!server.hostname.isEmpty() && !hostPattern.match(server.hostname).hasMatch()) {
            *error = QStringLiteral("server %1: `hostname` is not a host name").arg(index);
            return std::nullopt;
        }
        const QJsonValue country = object.value("country");
        if (!country.isObject()) {
            *error = QStringLiteral("server %1: `country` must be an object with `code` and `name`").arg(index);
            return std::nullopt;
        }
        if (!readText(country.toObject(), "code", true, &server.countryCode, error, index)
            || !readText(country.toObject(), "name", true, &server.countryName, error, index))
            return std::nullopt;
        // flagEmoji relies on this form; lower-case codes are refused rather than converted.
        if (!countryPattern.match(server.countryCode).hasMatch()) {
            *error = QStringLiteral("server %1: `country.code` must be two capital letters").arg(index);
            return std::nullopt;
        }
        // The lower bound of 1 for `capacity` matters because ServerCatalogue::load divides by it.
        // With the fallback of 100, each tunnel adds one percentage point to the load.
        if (!readPercent(object, "loadPercent", 0, 0, 100, &server.baseLoad, error, index)
            || !readPercent(object, "capacity", 100, 1, 100000, &server.capacity, error, index))
            return std::nullopt;
        const QJsonValue protocols = object.value("protocols");
        if (!protocols.isUndefined() && !protocols.isNull()) {
            if (!protocols.isArray()) {
                *error = QStringLiteral("server %1: `protocols` must be a list of texts").arg(index);
                return std::nullopt;
            }
            // A given list replaces the protocols a new ServerEntry starts with instead of adding
            // to them, and an absent or null member keeps those. An empty list leaves none, so the
            // server is then found only when no protocol is asked for.
            server.protocols.clear();
            for (const QJsonValue& protocol : protocols.toArray()) {
                if (!protocol.isString()) {
                    *error = QStringLiteral("server %1: `protocols` must be a list of texts").arg(index);
                    return std::nullopt;
                }
                server.protocols.append(protocol.toString());
            }
        }
        servers.append(server);
        ++index;
    }
    return servers;
}

// Takes either a bare array or an object whose `servers` member is an array. The setting saved by
// ServerCatalogue::replace is the bare form.
std::optional<QList<ServerEntry>> parseServerList(const QByteArray& json, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (document.isArray())
        return parseServerList(document.array(), error);
    if (document.isObject() && document.object().value("servers").isArray())
        return parseServerList(document.object().value("servers").toArray(), error);
    *error = QStringLiteral("expected a list of servers");
    return std::nullopt;
}

// These entries do not pass through parseServerList, so its rules have to be kept by hand: unique
// ids, two capital letters for the country and a load from 0 to 100. Capacity and protocols stay
// at the ServerEntry defaults.
QList<ServerEntry> demoServerList()
{
    const auto entry = [](const char* id, const char* name, const char* code, const char* country, const char* city,
                          int load) {
        ServerEntry server;
        server.id = QString::fromLatin1(id);
        // Names and cities are read as UTF-8 because some, such as São Paulo, go beyond ASCII; ids
        // and country codes do not.
        server.name = QString::fromUtf8(name);
        server.hostname = server.id + QStringLiteral(".vpn.tessaro.test");
        server.countryCode = QString::fromLatin1(code);
        server.countryName = QString::fromUtf8(country);
        server.city = QString::fromUtf8(city);
        server.baseLoad = load;
        return server;
    };
    return {
        entry("de-fra-1", "Frankfurt 1", "DE", "Germany", "Frankfurt", 34),
        entry("nl-ams-1", "Amsterdam 1", "NL", "Netherlands", "Amsterdam", 21),
        entry("gb-lon-1", "London 1", "GB", "United Kingdom", "London", 48),
        entry("us-nyc-1", "New York 1", "US", "United States", "New York", 62),
        entry("us-sfo-1", "San Francisco 1", "US", "United States", "San Francisco", 17),
        entry("jp-tyo-1", "Tokyo 1", "JP", "Japan", "Tokyo", 29),
        entry("sg-sin-1", "Singapore 1", "SG", "Singapore", "Singapore", 12),
        entry("br-sao-1", "São Paulo 1", "BR", "Brazil", "São Paulo", 40),
    };
}
