/*
 * Holds the bootstrap switches, stores them as JSON under one setting and renders the client
 * document from them. The constructor loads the stored switches, and change is the one path that
 * replaces, stamps and saves them. rendered keeps one body and tag per build number. The document
 * depends only on the switches, the constructor's values and the build, so emptying the cache in
 * change is enough to keep it current.
 */
#include "catalogue/bootstrap_settings.h"

#include "auth/accounts.h"
#include "http/reply.h"
#include "store/panel_database.h"
#include "tessaro/clock.h"

#include <QJsonDocument>

// The keys must stay in step with fromJson, which reads them back at the next start. Milliseconds
// since the epoch fit a double exactly.
QJsonObject BootstrapSwitches::toJson() const
{
    return QJsonObject{
        {"maintenance", maintenance},
        {"maintenanceMessage", maintenanceMessage},
        {"updateRequired", updateRequired},
        {"updateMessage", updateMessage},
        {"storeUrl", storeUrl},
        {"minimumBuild", minimumBuild},
        {"latestBuild", latestBuild},
        {"attestationRequired", attestationRequired},
        {"attestationMethod", attestationMethod},
        {"turnstileSiteKey", turnstileSiteKey},
        {"updatedAt", double(updatedAt)},
    };
}

// A member that is absent or of the wrong type becomes false, empty or 0, so stored text that
// lacks a switch still loads. A missing `updatedAt` becomes 0, which makes the constructor stamp
// and save the switches.
BootstrapSwitches BootstrapSwitches::fromJson(const QJsonObject& object)
{
    BootstrapSwitches s;
    s.maintenance = object.value("maintenance").toBool();
    s.maintenanceMessage = object.value("maintenanceMessage").toString();
    s.updateRequired = object.value("updateRequired").toBool();
    s.updateMessage = object.value("updateMessage").toString();
    s.storeUrl = object.value("storeUrl").toString();
    s.minimumBuild = object.value("minimumBuild").toInt();
    s.latestBuild = object.value("latestBuild").toInt();
    s.attestationRequired = object.value("attestationRequired").toBool();
    s.attestationMethod = object.value("attestationMethod").toString();
    s.turnstileSiteKey = object.value("turnstileSiteKey").toString();
    s.updatedAt = qint64(object.value("updatedAt").toDouble());
    return s;
}

BootstrapSettings::BootstrapSettings(PanelDatabase& db, Clock& clock, QString challengeUrl, LegalPages legal)
    : _db(db), _clock(clock), _challengeUrl(std::move(challengeUrl)), _legal(std::move(legal))
{
    const QString stored = _db.setting("bootstrap");
    if (!stored.isEmpty())
        _switches = BootstrapSwitches::fromJson(QJsonDocument::fromJson(stored.toUtf8()).object());
    // Kept from the first start, so the document and its tag stay the same across restarts.
    if (_switches.updatedAt == 0)
        change(_switches);
}

// Replaces the whole set, so a caller changing one switch should start from a copy of switches().
// The `updatedAt` passed in is overwritten with the current time.
void BootstrapSettings::change(const BootstrapSwitches& switches)
{
    _switches = switches;
    _switches.updatedAt = _clock.now().toMSecsSinceEpoch();
    _db.setSetting("bootstrap", QString::fromUtf8(QJsonDocument(_switches.toJson()).toJson(QJsonDocument::Compact)));
    _cache.clear();
}

namespace {
// Gives clients a JSON null for a text that is not set, instead of an empty string.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}
} // namespace

// With minimumBuild 5 and latestBuild 8, build 6 gets `available` true and `required` false, while
// build 4 gets both true. `updateRequired` forces the update on every build, even the latest.
QJsonObject BootstrapSettings::document(qint64 build) const
{
    const BootstrapSwitches& s = _switches;
    // The site key and challenge URL are filled only for this exact, case-sensitive method name;
    // under another method they are null even when set.
    const bool turnstile = s.attestationMethod == u"TURNSTILE";
    return QJsonObject{
        {"update",
         QJsonObject{
             {"required", s.updateRequired || build < s.minimumBuild},
             {"available", build < s.latestBuild},
             {"minimumBuild", s.minimumBuild},
             {"latestBuild", s.latestBuild},
             {"storeUrl", textOrNull(s.storeUrl)},
             {"message", textOrNull(s.updateMessage)},
         }},
        {"maintenance", QJsonObject{{"enabled", s.maintenance}, {"message", textOrNull(s.maintenanceMessage)}}},
        {"legal",
         QJsonObject{
             {"privacyUrl", _legal.privacyUrl},
             {"termsUrl", _legal.termsUrl},
             {"supportEmail", _legal.supportEmail},
         }},
        {"security",
         QJsonObject{
             {"signup", QJsonObject{{"requireDevice", true}}},
             {"attestation",
              QJsonObject{
                  {"required", s.attestationRequired},
                  {"method", textOrNull(s.attestationMethod)},
                  {"turnstileSiteKey", turnstile ? textOrNull(s.turnstileSiteKey) : QJsonValue()},
                  {"challengeUrl", turnstile ? textOrNull(_challengeUrl) : QJsonValue()},
              }},
         }},
        {"servers", QJsonObject{{"source", "own"}}},
        {"featureFlags", QJsonObject{}},
        {"updatedAt", isoTime(s.updatedAt)},
    };
}

// The reference points into the cache, so use or copy it before the next call to rendered or
// change, either of which may move or drop the entry. The bound is applied before the insert, so
// the entry being returned survives it.
const Rendered& BootstrapSettings::rendered(qint64 build)
{
    auto cached = _cache.find(build);
    if (cached != _cache.end())
        return *cached;
    // Bound the cache: the build number comes from the query string.
    if (_cache.size() > 64)
        _cache.clear();
    return *_cache.insert(build, renderWithEtag(Reply::data(document(build)).body));
}
