#pragma once

#include "features/network_info/domain/entities/network_info_entity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The IP lookup service's answer, parsed. Present keys must have their documented type.
struct NetworkInfoModel {
    QString status = QStringLiteral("fail"); // "success" only when `success` is true
    std::optional<QString> country;
    std::optional<QString> countryCode;
    std::optional<QString> region;
    std::optional<QString> regionName;
    std::optional<QString> city;
    std::optional<QString> zip;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<QString> timezone;
    std::optional<QString> isp;
    std::optional<QString> org;
    std::optional<QString> as;
    std::optional<QString> query;

    // Throws MalformedRecord when a present, non-null value has the wrong type.
    static NetworkInfoModel fromJson(const QJsonObject& json);
    // Compact JSON with the fields in declaration order, none as null.
    QByteArray toJson() const;
    NetworkInfoEntity toEntity() const;

    bool operator==(const NetworkInfoModel&) const = default;
};
