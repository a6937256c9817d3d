#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

// One location of the catalogue, as configured.
struct ServerEntry {
    QString id;
    QString name;
    QString hostname;
    QString countryCode;
    QString countryName;
    QString city;
    int baseLoad = 0;
    int capacity = 100;
    QStringList protocols{QStringLiteral("wireguard")};

    // The server record of the API, with the live load.
    QJsonObject toJson(int loadPercent) const;
    // The configuration form (what `--servers` files and /dev/servers hold).
    QJsonObject toConfigJson() const;
};

// Reads a server list: a JSON array of server objects, or an object with a `servers`
// array. nullopt and a message when anything is wrong; nothing is half-read.
std::optional<QList<ServerEntry>> parseServerList(const QByteArray& json, QString* error);
std::optional<QList<ServerEntry>> parseServerList(const QJsonArray& array, QString* error);
QList<ServerEntry> demoServerList();
QJsonArray serverListConfigJson(const QList<ServerEntry>& servers);
// The flag emoji of a two-letter country code.
QString flagEmoji(const QString& countryCode);
