#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The signed-in session: token, expiry, user record and the server-side device id.
// Holds no fields of its own; every getter reads the box afresh. A change notifier:
// `changed` is emitted after the operations that say so.
class SessionStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SessionStore is a service of the application")
    Q_PROPERTY(bool loggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(bool emailVerified READ isEmailVerified NOTIFY changed)
    Q_PROPERTY(QString email READ emailText NOTIFY changed)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY changed)
public:
    // The application's own, held by AppServices.
    static SessionStore& instance();

    std::optional<QString> token() const;
    bool isLoggedIn() const;
    std::optional<QJsonObject> user() const;
    std::optional<QString> email() const;
    bool isEmailVerified() const;
    std::optional<QString> deviceId() const;

    // For QML: "" or an empty map when none.
    QString emailText() const { return email().value_or(QString()); }
    QVariantMap userMap() const { return user().value_or(QJsonObject()).toVariantMap(); }

    QCoro::Task<> saveSession(QString token, std::optional<QDateTime> expiresAt, std::optional<QJsonObject> user,
                              std::optional<QJsonObject> device);
    QCoro::Task<> saveUser(QJsonObject user);
    QCoro::Task<> setEmailVerified(bool value);
    void touchExpiry(std::optional<QDateTime> expiresAt);
    QCoro::Task<> saveDeviceId(QString id);
    QCoro::Task<> clear();

    // ISO-8601 text: date, "T", time with milliseconds (microseconds when not zero), "Z" for UTC.
    static QString isoText(const QDateTime& value);

signals:
    void changed();
};
