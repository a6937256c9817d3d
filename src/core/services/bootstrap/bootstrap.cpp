/*
 * Turns the service's JSON document into a typed record. Parsing starts from a default-constructed
 * record and fills it section by section, and a section that is missing or not an object is read
 * as an empty one, so no section needs a check of its own. Bad or partial input therefore costs
 * only the fields it touches.
 */
#include "core/services/bootstrap/bootstrap.h"

#include "build_settings.h"
#include "core/helpers/json_read.h"

namespace {
// A missing key gives an undefined value, which lets lookups be chained through asMap without
// testing each level.
QJsonValue at(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1StringView(key));
}

// The text form, or `fallback` when absent or null.
QString textOr(const QJsonValue& value, const QString& fallback)
{
    return JsonRead::optionalText(value).value_or(fallback);
}
} // namespace

LegalConfig::LegalConfig()
    : privacyUrl(QString::fromUtf8(BuildSettings::privacyUrl)), termsUrl(QString::fromUtf8(BuildSettings::termsUrl)),
      supportEmail(QString::fromUtf8(BuildSettings::supportUrl))
{
}

QJsonObject Bootstrap::asMap(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

int Bootstrap::asInt(const QJsonValue& value, int fallback)
{
    return JsonRead::toInt(value, fallback);
}

Bootstrap Bootstrap::fromJson(const QJsonObject& json)
{
    Bootstrap b;

    const QJsonObject update = asMap(at(json, "update"));
    b.update.required = JsonRead::isTrue(at(update, "required"));
    b.update.storeUrl = JsonRead::optionalText(at(update, "storeUrl"));
    b.update.message = JsonRead::optionalText(at(update, "message"));
    b.update.available = JsonRead::isTrue(at(update, "available"));
    b.update.minimumBuild = asInt(at(update, "minimumBuild"));
    b.update.latestBuild = asInt(at(update, "latestBuild"));

    const QJsonObject maintenance = asMap(at(json, "maintenance"));
    b.maintenance.enabled = JsonRead::isTrue(at(maintenance, "enabled"));
    b.maintenance.message = JsonRead::optionalText(at(maintenance, "message"));

    const QJsonObject legal = asMap(at(json, "legal"));
    // The fallback is the value LegalConfig's constructor has already set, so a document that
    // gives only `termsUrl` leaves the build's privacy address in place.
    b.legal.privacyUrl = textOr(at(legal, "privacyUrl"), b.legal.privacyUrl);
    b.legal.termsUrl = textOr(at(legal, "termsUrl"), b.legal.termsUrl);
    b.legal.supportEmail = textOr(at(legal, "supportEmail"), b.legal.supportEmail);

    const QJsonObject security = asMap(at(json, "security"));
    // Sign-up and attestation are separate objects nested inside `security`, but their fields end
    // up side by side in one SecurityConfig.
    const QJsonObject signup = asMap(at(security, "signup"));
    const QJsonObject attestation = asMap(at(security, "attestation"));
    b.security.signupRequireDevice = JsonRead::isTrue(at(signup, "requireDevice"));
    b.security.required = JsonRead::isTrue(at(attestation, "required"));
    b.security.method = JsonRead::optionalText(at(attestation, "method"));
    b.security.turnstileSiteKey = JsonRead::optionalText(at(attestation, "turnstileSiteKey"));
    b.security.challengeUrl = JsonRead::optionalText(at(attestation, "challengeUrl"));

    const std::optional<QString> updatedAt = JsonRead::optionalText(at(json, "updatedAt"));
    if (updatedAt) {
        const QDateTime parsed = QDateTime::fromString(*updatedAt, Qt::ISODateWithMs);
        // A date that cannot be parsed leaves `updatedAt` empty, just as if it had not been sent.
        if (parsed.isValid())
            b.updatedAt = parsed;
    }

    // Lower-cased so that "OWN" and "own" give equal records; without a `servers` object the
    // result is "own".
    b.serversSource = textOr(at(asMap(at(json, "servers")), "source"), QStringLiteral("own")).toLower();
    b.featureFlags = asMap(at(json, "featureFlags"));
    return b;
}
