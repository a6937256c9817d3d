#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One device of the account's device list, as the API reports it.
struct DeviceRecord {
    Q_GADGET
    QML_VALUE_TYPE(deviceRecord)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(bool current MEMBER current CONSTANT)
    Q_PROPERTY(QString model MEMBER model CONSTANT)
    Q_PROPERTY(QString platform MEMBER platform CONSTANT)
    Q_PROPERTY(QString osVersion MEMBER osVersion CONSTANT)
    Q_PROPERTY(QString appVersion MEMBER appVersion CONSTANT)
    Q_PROPERTY(QDateTime lastSeenAt READ lastSeenAtValue CONSTANT)
public:
    QString id;           // compared as text; the last path segment for removal
    bool current = false; // the device that asked
    QString model;
    QString platform; // upper case: IOS, ANDROID, WINDOWS, MACOS, LINUX, …
    QString osVersion;
    QString appVersion;
    std::optional<QDateTime> lastSeenAt;

    static DeviceRecord fromJson(const QJsonObject& json);
    bool operator==(const DeviceRecord&) const = default;

    // An invalid date-time when the API gave none or it did not parse.
    QDateTime lastSeenAtValue() const { return lastSeenAt.value_or(QDateTime()); }
};
