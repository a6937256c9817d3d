/*
 * Carries one lookup's details by value between the data layer and QML. C++ code reads the
 * optional fields directly and can tell a missing value from an empty one, while QML reads the
 * same fields through text getters that merge the two.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the internet sees of the connection, as the screens show it.
class NetworkInfoEntity {
    // A gadget has no signals, so a change reaches QML only when the owner hands out a new value.
    Q_GADGET
    QML_VALUE_TYPE(networkInfo)
    Q_PROPERTY(QString country READ countryText CONSTANT)
    Q_PROPERTY(QString countryCode READ countryCodeText CONSTANT)
    Q_PROPERTY(QString regionName READ regionNameText CONSTANT)
    Q_PROPERTY(QString city READ cityText CONSTANT)
    Q_PROPERTY(QString zip READ zipText CONSTANT)
    Q_PROPERTY(QString timezone READ timezoneText CONSTANT)
    Q_PROPERTY(QString isp READ ispText CONSTANT)
    Q_PROPERTY(QString query READ queryText CONSTANT)

public:
    std::optional<QString> country;
    std::optional<QString> countryCode;
    std::optional<QString> regionName;
    std::optional<QString> city;
    std::optional<QString> zip;
    std::optional<QString> timezone;
    std::optional<QString> isp;
    // The public address itself; the data source returns no entity in which it is missing or
    // empty.
    std::optional<QString> query;

    // Compares the optionals, so a missing city and an empty one differ here though both read ""
    // in QML.
    bool operator==(const NetworkInfoEntity&) const = default;

    // For QML: "" when none.
    QString countryText() const { return country.value_or(QString()); }
    QString countryCodeText() const { return countryCode.value_or(QString()); }
    QString regionNameText() const { return regionName.value_or(QString()); }
    QString cityText() const { return city.value_or(QString()); }
    QString zipText() const { return zip.value_or(QString()); }
    QString timezoneText() const { return timezone.value_or(QString()); }
    QString ispText() const { return isp.value_or(QString()); }
    QString queryText() const { return query.value_or(QString()); }
};
