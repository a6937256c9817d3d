#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One device of the account's device list, as the API reports it.
struct DeviceRecord {
    QString id;           // compared as text; the last path segment for removal
    bool current = false; // the device that asked
    QString model;
    QString platform;     // upper case: IOS, ANDROID, WINDOWS, MACOS, LINUX, …
    QString osVersion;
    QString appVersion;
    std::optional<QDateTime> lastSeenAt;

    static DeviceRecord fromJson(const QJsonObject& json);
    bool operator==(const DeviceRecord&) const = default;
};
