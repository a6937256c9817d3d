/*
 * Keeps the session as separate entries in the local store and works out every answer from them at
 * the time of the call. The user record is held as compact JSON text, so reading it means parsing
 * it, and setEmailVerified changes one flag by reading the record, editing it and writing it back
 * whole through saveUser. The saving methods await their writes one after another and emit
 * `changed` last, so a listener that reads again finds the new values. touchExpiry and
 * saveDeviceId write without any signal.
 */
#include "core/services/auth/session_store.h"

#include "core/app/app_services.h"
#include "core/storage/local_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString kApiToken = QStringLiteral("apiToken");
const QString kTokenExpiresAt = QStringLiteral("tokenExpiresAt");
const QString kAuthUser = QStringLiteral("authUser");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kEmailVerified = QStringLiteral("emailVerified");

// A stored value of another type, such as the null that expiryValue can give, counts as absent.
std::optional<QString> storedText(const QString& key)
{
    const QJsonValue value = LocalStore::instance().get(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A missing or invalid expiry becomes an explicit null, so saving a new session overwrites the
// expiry of the one before.
QJsonValue expiryValue(const std::optional<QDateTime>& expiresAt)
{
    if (!expiresAt || !expiresAt->isValid())
        return QJsonValue(QJsonValue::Null);
    return SessionStore::isoText(*expiresAt);
}

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The text form of a device id as the API sent it: numbers as decimal text.
std::optional<QString> idText(const QJsonValue& id)
{
    switch (id.type()) {
    case QJsonValue::String: return id.toString();
    case QJsonValue::Double: {
        const double d = id.toDouble();
        // JSON numbers arrive as doubles: 42 survives the trip through qint64 and gives "42",
        // while 1.5 would come back as 1 and so takes the 17-digit form, which is enough to
        // restore any double.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return id.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(id.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return jsonText(id.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

SessionStore& SessionStore::instance()
{
    return AppServices::current().get<SessionStore>();
}

std::optional<QString> SessionStore::token() const
{
    return storedText(kApiToken);
}

// Only the presence of a non-empty token counts; the stored expiry is not looked at.
bool SessionStore::isLoggedIn() const
{
    const auto t = token();
    return t && !t->isEmpty();
}

std::optional<QJsonObject> SessionStore::user() const
{
    const auto text = storedText(kAuthUser);
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Text that does not parse, or whose root is an array, reads the same as no user at all.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> SessionStore::email() const
{
    const auto record = user();
    if (!record || !record->contains(QStringLiteral("email")))
        return std::nullopt;
    const QJsonValue value = record->value(QStringLiteral("email"));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Reads as verified when there is no user record, or when its flag is missing or null. A flag that
// is present must be the boolean true: the text "true" gives false.
bool SessionStore::isEmailVerified() const
{
    const auto record = user();
    if (!record)
        return true;
    const QJsonValue flag = record->value(kEmailVerified);
    if (flag.isUndefined() || flag.isNull())
        return true;
    return flag.isBool() && flag.toBool();
}

std::optional<QString> SessionStore::deviceId() const
{
    return storedText(kDeviceId);
}

QCoro::Task<> SessionStore::saveSession(QString token, std::optional<QDateTime> expiresAt,
                                        std::optional<QJsonObject> user, std::optional<QJsonObject> device)
{
    auto& store = LocalStore::instance();
    co_await store.put(kApiToken, token);
    co_await store.put(kTokenExpiresAt, expiryValue(expiresAt));
    // Without a user, or without a device that carries a usable id, the entry stored earlier stays
    // as it is.
    if (user)
        co_await store.put(kAuthUser, jsonText(*user));
    if (device) {
        if (auto id = idText(device->value(QStringLiteral("id"))))
            co_await store.put(kDeviceId, *id);
    }
    emit changed();
}

QCoro::Task<> SessionStore::saveUser(QJsonObject user)
{
    co_await LocalStore::instance().put(kAuthUser, jsonText(user));
    emit changed();
}

QCoro::Task<> SessionStore::setEmailVerified(bool value)
{
    auto record = user();
    if (!record)
        co_return;
    const QJsonValue current = record->value(kEmailVerified);
    // An unchanged flag ends here, with no write and no signal. A missing or non-boolean flag goes
    // on and is replaced, even when `value` is true.
    if (current.isBool() && current.toBool() == value)
        co_return;
    record->insert(kEmailVerified, value);
    co_await saveUser(*record);
}

void SessionStore::touchExpiry(std::optional<QDateTime> expiresAt)
{
    // Nothing is written without a valid expiry, unlike in saveSession, which stores null in that
    // case.
    if (!expiresAt || !expiresAt->isValid())
        return;
    // Nobody waits for this write; a failure is logged by the store and the old expiry stays.
    auto task = LocalStore::instance().put(kTokenExpiresAt, isoText(*expiresAt));
}

QCoro::Task<> SessionStore::saveDeviceId(QString id)
{
    co_await LocalStore::instance().put(kDeviceId, id);
}

QCoro::Task<> SessionStore::clear()
{
    // Must be read before the loop, because once the token is removed the answer would be false
    // and `changed` would not be emitted.
    const bool hadSession = isLoggedIn();
    auto& store = LocalStore::instance();
    for (const QString& key : {kApiToken, kTokenExpiresAt, kAuthUser, kDeviceId})
        co_await store.remove(key);
    if (hadSession)
        emit changed();
}

QString SessionStore::isoText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    // Local times are written as they are; every value with a known offset as UTC with "Z".
    if (value.timeSpec() == Qt::LocalTime)
        return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // A value of 12:00 at offset +02:00 is written as 10:00:00.000Z on the same date.
    return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}
