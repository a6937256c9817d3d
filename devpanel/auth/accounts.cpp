/*
 * Reads and writes the account tables: users, sessions, devices, e-mail codes, password resets and
 * the outbox. Times are milliseconds since the epoch and come from the caller, who also judges
 * whether a session or e-mail code has expired; `takeReset` judges that itself. Session tokens are
 * hashed here, while code and reset hashes arrive ready made. A lookup that stops on a found row
 * copies its values and then calls `begin()`; the loops that read to the last row do not.
 */
#include "auth/accounts.h"

#include "auth/credentials.h"

#include <QDateTime>

// Gives UTC with milliseconds, so 0 becomes `1970-01-01T00:00:00.000Z`.
QString isoTime(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The id travels as text because JSON readers that use doubles lose precision above 2^53. The
// password hash shrinks to a yes or no, and empty texts become null, so the keys are present in
// any case.
QJsonObject User::toJson() const
{
    return QJsonObject{
        {"id", QString::number(id)},
        {"email", email},
        {"name", name.isEmpty() ? QJsonValue() : QJsonValue(name)},
        {"emailVerified", emailVerified},
        {"country", country.isEmpty() ? QJsonValue() : QJsonValue(country)},
        {"avatarUrl", avatarUrl.isEmpty() ? QJsonValue() : QJsonValue(avatarUrl)},
        {"hasPassword", !passwordHash.isEmpty()},
        {"createdAt", isoTime(createdAt)},
    };
}

Accounts::Accounts(PanelDatabase& db) : _db(db)
{
}

// The order here is the order of the indexes in `readUser`; a column added in the middle shifts
// those after it.
#define USER_COLUMNS "id, email, name, password_hash, country, avatar_url, email_verified, suspended, created_at"

User Accounts::readUser(const Statement& row)
{
    User user;
    user.id = row.integer(0);
    user.email = row.text(1);
    user.name = row.text(2);
    user.passwordHash = row.text(3);
    user.country = row.text(4);
    user.avatarUrl = row.text(5);
    user.emailVerified = row.integer(6) != 0;
    user.suspended = row.integer(7) != 0;
    user.createdAt = row.integer(8);
    return user;
}

std::optional<User> Accounts::userByEmail(const QString& email)
{
    Statement& q = _db.prepare("SELECT " USER_COLUMNS " FROM users WHERE email = ?1");
    q.bind(1, email);
    if (!q.next())
        return std::nullopt;
    User user = readUser(q);
    q.begin();
    return user;
}

std::optional<User> Accounts::user(qint64 id)
{
    Statement& q = _db.prepare("SELECT " USER_COLUMNS " FROM users WHERE id = ?1");
    q.bind(1, id);
    if (!q.next())
        return std::nullopt;
    User user = readUser(q);
    q.begin();
    return user;
}

// An empty name or hash is stored as NULL. The row is read back so that columns left out of the
// insert, such as `suspended`, carry the table's own values. `lastInsertId` must follow the insert
// directly, and the result is dereferenced on the strength of that insert having worked.
User Accounts::createUser(const QString& email, const QString& name, const QString& passwordHash, bool verified,
                          qint64 now)
{
    Statement& q = _db.prepare(
        "INSERT INTO users (email, name, password_hash, email_verified, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    q.bind(1, email);
    name.isEmpty() ? q.bindNull(2) : q.bind(2, name);
    passwordHash.isEmpty() ? q.bindNull(3) : q.bind(3, passwordHash);
    q.bind(4, verified).bind(5, now).run();
    return *user(_db.lastInsertId());
}

void Accounts::setPasswordHash(qint64 userId, const QString& hash)
{
    _db.prepare("UPDATE users SET password_hash = ?2 WHERE id = ?1").bind(1, userId).bind(2, hash).run();
}

void Accounts::setEmailVerified(qint64 userId, bool verified)
{
    _db.prepare("UPDATE users SET email_verified = ?2 WHERE id = ?1").bind(1, userId).bind(2, verified).run();
}

// Writes both columns on each call, and an empty text clears its column. To change one field, pass
// the current value of the other.
void Accounts::updateProfile(qint64 userId, const QString& name, const QString& country)
{
    Statement& q = _db.prepare("UPDATE users SET name = ?2, country = ?3 WHERE id = ?1");
    q.bind(1, userId);
    name.isEmpty() ? q.bindNull(2) : q.bind(2, name);
    country.isEmpty() ? q.bindNull(3) : q.bind(3, country);
    q.run();
}

// False means no account has this address. Suspending an account twice gives true both times,
// since SQLite counts the rows matched, not those whose value differs. Open sessions are left
// alone.
bool Accounts::setSuspended(const QString& email, bool suspended)
{
    _db.prepare("UPDATE users SET suspended = ?2 WHERE email = ?1").bind(1, email).bind(2, suspended).run();
    return _db.changes() > 0;
}

void Accounts::deleteUser(qint64 userId)
{
    _db.prepare("DELETE FROM users WHERE id = ?1").bind(1, userId).run();
}

// Stores the digest of the token and hands the token itself out through `token`, which must not be
// null. This is the one moment it is available, as the row cannot give it back. A lifetime of 30
// days adds 2,592,000,000 ms to `now`.
Session Accounts::openSession(qint64 userId, std::optional<qint64> deviceId, qint64 now, qint64 lifetimeMs,
                              QString* token)
{
    *token = QStringLiteral("tsr_") + Credentials::randomToken(32);
    Statement& q = _db.prepare(
        "INSERT INTO sessions (user_id, token_hash, device_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    q.bind(1, userId).bindBlob(2, Credentials::digest(*token));
    deviceId ? q.bind(3, *deviceId) : q.bindNull(3);
    q.bind(4, now).bind(5, now + lifetimeMs).run();
    return Session{_db.lastInsertId(), userId, deviceId, now + lifetimeMs};
}

// Finds the row by digest, so the plain token is not part of the query. An expired session is
// returned like any other, and the caller has to compare `expiresAt`.
std::optional<Session> Accounts::sessionByToken(const QString& token)
{
    const QByteArray hash = Credentials::digest(token);
    Statement& q =
        _db.prepare("SELECT id, user_id, device_id, expires_at, token_hash FROM sessions WHERE token_hash = ?1");
    q.bindBlob(1, hash);
    if (!q.next())
        return std::nullopt;
    Session session{q.integer(0), q.integer(1), std::nullopt, q.integer(3)};
    if (!q.isNull(2))
        session.deviceId = q.integer(2);
    const bool same = Credentials::sameBytes(q.blob(4), hash);
    q.begin();
    if (!same)
        return std::nullopt;
    return session;
}

void Accounts::extendSession(qint64 sessionId, qint64 expiresAt)
{
    _db.prepare("UPDATE sessions SET expires_at = ?2 WHERE id = ?1").bind(1, sessionId).bind(2, expiresAt).run();
}

void Accounts::attachDevice(qint64 sessionId, qint64 deviceId)
{
    _db.prepare("UPDATE sessions SET device_id = ?2 WHERE id = ?1").bind(1, sessionId).bind(2, deviceId).run();
}

void Accounts::endSession(qint64 sessionId)
{
    _db.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, sessionId).run();
}

// To act on sessions that are about to end, collect the ids first: after `endAllSessions` this
// finds none.
QList<qint64> Accounts::sessionIds(qint64 userId)
{
    QList<qint64> ids;
    Statement& q = _db.prepare("SELECT id FROM sessions WHERE user_id = ?1");
    q.bind(1, userId);
    while (q.next())
        ids.append(q.integer(0));
    return ids;
}

QList<qint64> Accounts::sessionIdsOfDevice(qint64 deviceId)
{
    QList<qint64> ids;
    Statement& q = _db.prepare("SELECT id FROM sessions WHERE device_id = ?1");
    q.bind(1, deviceId);
    while (q.next())
        ids.append(q.integer(0));
    return ids;
}

void Accounts::endAllSessions(qint64 userId)
{
    _db.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, userId).run();
}

// Keeps one record per user and installation. A known one is refreshed and keeps its id, whatever
// the limit says; a new one is added if there is room, and nullopt means the limit is reached.
// With a limit of 5 and five devices, a known installation succeeds and a sixth is refused. The
// transaction holds lookup, count and insert together, so that two registrations cannot both take
// the last place.
std::optional<qint64> Accounts::registerDevice(qint64 userId, const DevicePayload& device, qint64 now, int maxDevices)
{
    return _db.transaction([&]() -> std::optional<qint64> {
        Statement& find = _db.prepare("SELECT id FROM devices WHERE user_id = ?1 AND installation_id = ?2");
        find.bind(1, userId).bind(2, device.installationId);
        std::optional<qint64> existing;
        if (find.next())
            existing = find.integer(0);
        find.begin();
        if (existing) {
            _db.prepare(
                   "UPDATE devices SET platform = ?2, model = ?3, os_version = ?4, app_version = ?5, app_build = ?6, "
                   "last_seen_at = ?7 WHERE id = ?1")
                .bind(1, *existing)
                .bind(2, device.platform)
                .bind(3, device.model)
                .bind(4, device.osVersion)
                .bind(5, device.appVersion)
                .bind(6, device.appBuild)
                .bind(7, now)
                .run();
            return existing;
        }
        Statement& count = _db.prepare("SELECT COUNT(*) FROM devices WHERE user_id = ?1");
        count.bind(1, userId);
        count.next();
        const qint64 devices = count.integer(0);
        count.begin();
        if (devices >= maxDevices)
            return std::nullopt;
        _db.prepare(
               "INSERT INTO devices (user_id, installation_id, platform, model, os_version, app_version, app_build, "
               "created_at, last_seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
            .bind(1, userId)
            .bind(2, device.installationId)
            .bind(3, device.platform)
            .bind(4, device.model)
            .bind(5, device.osVersion)
            .bind(6, device.appVersion)
            .bind(7, device.appBuild)
            .bind(8, now)
            .run();
        return _db.lastInsertId();
    });
}

namespace {
// The column indexes follow the SELECT lists in `devices` and `device`, which have to stay
// identical. `current` is false when the session has no device.
QJsonObject readDevice(const Statement& q, std::optional<qint64> current)
{
    return QJsonObject{
        {"id", QString::number(q.integer(0))},
        {"installationId", q.text(1)},
        {"platform", q.text(2)},
        {"model", q.text(3)},
        {"osVersion", q.text(4)},
        {"appVersion", q.text(5)},
        {"appBuild", q.integer(6)},
        {"createdAt", isoTime(q.integer(7))},
        {"lastSeenAt", isoTime(q.integer(8))},
        {"current", current && *current == q.integer(0)},
    };
}
} // namespace

QJsonArray Accounts::devices(qint64 userId, std::optional<qint64> currentDeviceId)
{
    QJsonArray list;
    Statement& q =
        _db.prepare("SELECT id, installation_id, platform, model, os_version, app_version, app_build, created_at, "
                    "last_seen_at FROM devices WHERE user_id = ?1 ORDER BY last_seen_at DESC, id");
    q.bind(1, userId);
    while (q.next())
        list.append(readDevice(q, currentDeviceId));
    return list;
}

// Asking for both ids makes another user's device look the same as one that does not exist.
std::optional<QJsonObject> Accounts::device(qint64 userId, qint64 deviceId, std::optional<qint64> currentDeviceId)
{
    Statement& q =
        _db.prepare("SELECT id, installation_id, platform, model, os_version, app_version, app_build, created_at, "
                    "last_seen_at FROM devices WHERE user_id = ?1 AND id = ?2");
    q.bind(1, userId).bind(2, deviceId);
    if (!q.next())
        return std::nullopt;
    QJsonObject record = readDevice(q, currentDeviceId);
    q.begin();
    return record;
}

bool Accounts::deleteDevice(qint64 userId, qint64 deviceId)
{
    _db.prepare("DELETE FROM devices WHERE user_id = ?1 AND id = ?2").bind(1, userId).bind(2, deviceId).run();
    return _db.changes() > 0;
}

// When the insert conflicts with the user's present row, that row is replaced whole: the former
// code is gone and the count of attempts starts again at 0.
void Accounts::storeEmailCode(qint64 userId, const QByteArray& codeHash, qint64 now, qint64 expiresAt)
{
    _db.prepare("INSERT OR REPLACE INTO email_codes (user_id, code_hash, sent_at, expires_at, attempts) VALUES (?1, "
                "?2, ?3, ?4, 0)")
        .bind(1, userId)
        .bindBlob(2, codeHash)
        .bind(3, now)
        .bind(4, expiresAt)
        .run();
}

std::optional<EmailCode> Accounts::emailCode(qint64 userId)
{
    Statement& q = _db.prepare("SELECT code_hash, sent_at, expires_at, attempts FROM email_codes WHERE user_id = ?1");
    q.bind(1, userId);
    if (!q.next())
        return std::nullopt;
    EmailCode code{q.blob(0), q.integer(1), q.integer(2), int(q.integer(3))};
    q.begin();
    return code;
}

// Adds in SQL, so no count read earlier can overwrite a newer one. Without a stored code it
// changes nothing.
void Accounts::countCodeAttempt(qint64 userId)
{
    _db.prepare("UPDATE email_codes SET attempts = attempts + 1 WHERE user_id = ?1").bind(1, userId).run();
}

void Accounts::deleteEmailCode(qint64 userId)
{
    _db.prepare("DELETE FROM email_codes WHERE user_id = ?1").bind(1, userId).run();
}

// Adds a row beside earlier ones, so several links of a user can be open at once until `takeReset`
// clears them.
void Accounts::storeReset(const QByteArray& tokenHash, qint64 userId, qint64 now, qint64 expiresAt)
{
    _db.prepare("INSERT INTO password_resets (token_hash, user_id, sent_at, expires_at) VALUES (?1, ?2, ?3, ?4)")
        .bindBlob(1, tokenHash)
        .bind(2, userId)
        .bind(3, now)
        .bind(4, expiresAt)
        .run();
}

// `MAX` over no rows still returns one row, holding NULL, so `isNull` is what tells that no reset
// is stored. `takeReset` deletes the rows, after which this is empty again.
std::optional<qint64> Accounts::lastResetSentAt(qint64 userId)
{
    Statement& q = _db.prepare("SELECT MAX(sent_at) FROM password_resets WHERE user_id = ?1");
    q.bind(1, userId);
    std::optional<qint64> at;
    if (q.next() && !q.isNull(0))
        at = q.integer(0);
    q.begin();
    return at;
}

// Spends a reset link and gives its user. Lookup and delete share a transaction, so a link cannot
// be taken twice.
std::optional<qint64> Accounts::takeReset(const QByteArray& tokenHash, qint64 now)
{
    return _db.transaction([&]() -> std::optional<qint64> {
        Statement& q = _db.prepare("SELECT user_id, expires_at FROM password_resets WHERE token_hash = ?1");
        q.bindBlob(1, tokenHash);
        if (!q.next())
            return std::nullopt;
        const qint64 userId = q.integer(0);
        const qint64 expiresAt = q.integer(1);
        q.begin();
        // Every link of the account is used up together: one reset ends them all.
        _db.prepare("DELETE FROM password_resets WHERE user_id = ?1").bind(1, userId).run();
        // Tested after the delete, so an expired link also clears the account's others. The end is
        // exclusive: with `expiresAt` 1000, a call at 999 succeeds and one at 1000 fails.
        if (expiresAt <= now)
            return std::nullopt;
        return userId;
    });
}

// An empty code or link is stored as NULL, and `outbox` leaves that key out of its entry.
void Accounts::recordMail(const QString& to, const QString& kind, const QString& code, const QString& link, qint64 at)
{
    Statement& q = _db.prepare("INSERT INTO outbox (recipient, kind, code, link, at) VALUES (?1, ?2, ?3, ?4, ?5)");
    q.bind(1, to).bind(2, kind);
    code.isEmpty() ? q.bindNull(3) : q.bind(3, code);
    link.isEmpty() ? q.bindNull(4) : q.bind(4, link);
    q.bind(5, at).run();
}

QJsonArray Accounts::outbox()
{
    QJsonArray list;
    Statement& q = _db.prepare("SELECT recipient, kind, code, link, at FROM outbox ORDER BY id");
    while (q.next()) {
        QJsonObject mail{{"to", q.text(0)}, {"kind", q.text(1)}, {"at", isoTime(q.integer(4))}};
        if (!q.isNull(2))
            mail.insert("code", q.text(2));
        if (!q.isNull(3))
            mail.insert("link", q.text(3));
        list.append(mail);
    }
    return list;
}
