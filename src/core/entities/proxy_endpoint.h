#pragma once

#include <QJsonObject>
#include <QString>

class OrderedJsonWriter;

// A proxy in front of a server (host, port, scheme). Immutable.
class ProxyEndpoint {
public:
    ProxyEndpoint() = default;
    ProxyEndpoint(QString host, int port, QString scheme = QStringLiteral("https"))
        : _host(std::move(host)), _port(port), _scheme(std::move(scheme))
    {
    }

    static ProxyEndpoint fromJson(const QJsonObject& json);
    void writeJson(OrderedJsonWriter& writer) const; // keys host, port, scheme

    const QString& host() const { return _host; }
    int port() const { return _port; }
    const QString& scheme() const { return _scheme; }

    bool operator==(const ProxyEndpoint&) const = default;

private:
    QString _host;
    int _port = 0;
    QString _scheme = QStringLiteral("https");
};
