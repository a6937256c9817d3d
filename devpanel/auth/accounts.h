#pragma once

#include "store/panel_database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <optional>

struct User {
    qint64 id = 0;
    QString email;
    QString name;
    QString passwordHash;
    QString country;
    QString avatarUrl;
    bool emailVerified = false;
    bool suspended = false;
    qint64 createdAt = 0;

    // The user record of the API.
    QJsonObject toJson() const;
};

struct Session {
    qint64 id = 0;
    qint64 userId = 0;
    std::optional<qint64> deviceId;
    qint64 expiresAt = 0;
};

// What a client says about itself (sign-in body `device`, device registration).
struct DevicePayload {
    QString installationId;
    QString platform;
    QString model;
    QString osVersion;
    QString appVersion;
    qint64 appBuild = 1;
};

struct EmailCode {
    QByteArray codeHash;
    qint64 sentAt = 0;
    qint64 expiresAt = 0;
    int attempts = 0;
};

// Accounts, sessions, devices, verification codes, reset links and the outbox in the
// panel's SQLite file. Secrets arrive here already hashed, except the session token,
// which this class makes, hands out once and keeps only as a digest.
class Accounts {
public:
    explicit Accounts(PanelDatabase& db);

    std::optional<User> userByEmail(const QString& email);
    std::optional<User> user(qint64 id);
    User createUser(const QString& email, const QString& name, const QString& passwordHash, bool verified, qint64 now);
    void setPasswordHash(qint64 userId, const QString& hash);
    void setEmailVerified(qint64 userId, bool verified);
    void updateProfile(qint64 userId, const QString& name, const QString& country);
    bool setSuspended(const QString& email, bool suspended);
    void deleteUser(qint64 userId);

    // A new session; `token` receives the only clear copy of its token.
    Session openSession(qint64 userId, std::optional<qint64> deviceId, qint64 now, qint64 lifetimeMs, QString* token);
    std::optional<Session> sessionByToken(const QString& token);
    void extendSession(qint64 sessionId, qint64 expiresAt);
    void attachDevice(qint64 sessionId, qint64 deviceId);
    void endSession(qint64 sessionId);
    QList<qint64> sessionIds(qint64 userId);
    QList<qint64> sessionIdsOfDevice(qint64 deviceId);
    void endAllSessions(qint64 userId);

    // Registers or refreshes the installation. nullopt when it is new and the account
    // already has `maxDevices` devices.
    std::optional<qint64> registerDevice(qint64 userId, const DevicePayload& device, qint64 now, int maxDevices);
    QJsonArray devices(qint64 userId, std::optional<qint64> currentDeviceId);
    std::optional<QJsonObject> device(qint64 userId, qint64 deviceId, std::optional<qint64> currentDeviceId);
    bool deleteDevice(qint64 userId, qint64 deviceId);

    void storeEmailCode(qint64 userId, const QByteArray& codeHash, qint64 now, qint64 expiresAt);
    std::optional<EmailCode> emailCode(qint64 userId);
    void countCodeAttempt(qint64 userId);
    void deleteEmailCode(qint64 userId);

    void storeReset(const QByteArray& tokenHash, qint64 userId, qint64 now, qint64 expiresAt);
    std::optional<qint64> lastResetSentAt(qint64 userId);
    // The account a reset link belongs to; the link is used up.
    std::optional<qint64> takeReset(const QByteArray& tokenHash, qint64 now);

    void recordMail(const QString& to, const QString& kind, const QString& code, const QString& link, qint64 at);
    QJsonArray outbox();

private:
    PanelDatabase& _db;
    static User readUser(const Statement& row);
};

QString isoTime(qint64 msecs);
