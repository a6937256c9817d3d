#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Static helpers shared by the services and the screens (also reachable from QML).
class Helpers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A byte count for people: "0 B" below 1, else one decimal and B, KB, MB, GB or TB
    // (500.0 B, 1.5 KB, 1024.0 KB, 1.0 MB).
    Q_INVOKABLE static QString bytes(qint64 n);

    // Ascending by load; equal loads by name, compared code unit by code unit
    // (upper-case letters before lower-case ones). Sorts in place.
    static void sortServerList(QList<VpnServerEntity>& list);

    // "Excellent", "Good", "Average" or "Poor" for download/upload speeds in `unit`
    // ("kbps" speeds are converted to Mbps first).
    Q_INVOKABLE static QString getNetworkQuality(const QString& unit, double download, double upload);
    // The line's score out of 100 (70 points for 100 Mbps down, 30 for 50 Mbps up), as
    // text with two decimals and "%".
    Q_INVOKABLE static QString calculateNetworkScorePercentage(const QString& unit, double download, double upload);
};
