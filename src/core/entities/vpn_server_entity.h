#pragma once

#include "core/entities/proxy_endpoint.h"
#include "core/helpers/json_read.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class OrderedJsonWriter;

// One server location of the catalogue. Immutable; copies share one record, and two
// values are equal only when they are the same record (a reloaded catalogue yields new
// records even for the same id). A default-constructed value is the empty record.
class VpnServerEntity {
    Q_GADGET
    QML_VALUE_TYPE(vpnServer)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString countryCode READ countryCode CONSTANT)
    Q_PROPERTY(QString countryName READ countryName CONSTANT)
    Q_PROPERTY(QString flag READ flagText CONSTANT)
    Q_PROPERTY(QString cityText READ cityText CONSTANT)
    Q_PROPERTY(int loadPercent READ loadPercent CONSTANT)
    Q_PROPERTY(QString location READ location CONSTANT)
    Q_PROPERTY(QString flagAsset READ flagAsset CONSTANT)
    Q_PROPERTY(QStringList protocols READ protocols CONSTANT)

public:
    struct Fields {
        QString id;
        QString name;
        std::optional<QString> hostname;
        QString countryCode;
        QString countryName;
        std::optional<QString> flag;
        std::optional<QString> city;
        int loadPercent = 0;
        QStringList protocols = defaultProtocols();
        std::optional<ProxyEndpoint> proxy;
    };

    // ["wireguard"], shared by every record that does not list its own.
    static QStringList defaultProtocols();

    VpnServerEntity() = default;
    explicit VpnServerEntity(Fields fields);

    // Reads a server object by its rules; throws MalformedRecord when `protocols` is
    // present and not a list.
    static VpnServerEntity fromJson(const QJsonObject& json);
    // Builds one record per object element of `array`, in order; other elements are skipped.
    static QList<VpnServerEntity> listFromJson(const QJsonArray& array);

    // The object form: id, name, hostname, country {code, name, flag}, city, loadPercent,
    // protocols, and proxy only when present; absent optional values as null.
    QJsonObject toJson() const;
    // The same object as compact JSON text, keys in the order above.
    QByteArray toJsonText() const;
    void writeJson(OrderedJsonWriter& writer) const;
    // A list as one JSON array text of object forms, in order.
    static QByteArray listToJsonText(const QList<VpnServerEntity>& servers);

    // An integer yields itself; another number its integer part; anything else its text
    // parsed as an integer; 0 when that fails.
    static int toInt(const QJsonValue& value);

    const QString& id() const { return _fields().id; }
    const QString& name() const { return _fields().name; }
    const std::optional<QString>& hostname() const { return _fields().hostname; }
    const QString& countryCode() const { return _fields().countryCode; }
    const QString& countryName() const { return _fields().countryName; }
    const std::optional<QString>& flag() const { return _fields().flag; }
    QString flagText() const { return _fields().flag.value_or(QString()); }
    const std::optional<QString>& city() const { return _fields().city; }
    QString cityText() const { return _fields().city.value_or(QString()); }
    int loadPercent() const { return _fields().loadPercent; }
    const QStringList& protocols() const { return _fields().protocols; }
    const std::optional<ProxyEndpoint>& proxy() const { return _fields().proxy; }
    const Fields& fields() const { return _fields(); }

    // "{city}, {countryName}" when a city is given, else the country name.
    QString location() const;
    // "assets/flags/{countryCode in lower case}.png".
    QString flagAsset() const;

    bool operator==(const VpnServerEntity& other) const { return _d == other._d; }

private:
    const Fields& _fields() const;

    std::shared_ptr<const Fields> _d;
};

Q_DECLARE_METATYPE(VpnServerEntity)
