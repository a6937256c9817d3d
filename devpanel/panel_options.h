#pragma once

#include "api/panel_api.h"
#include "http/gated_tcp_server.h"
#include "tunnel/tunnel_service.h"

#include <QHostAddress>
#include <QStringList>

struct ListenAddress {
    QHostAddress host;
    quint16 port = 0;
    bool enabled = true;

    QString text() const;
    // "HOST:PORT" or "[V6]:PORT"; port 0 lets the system choose.
    static std::optional<ListenAddress> parse(const QString& text);
};

// Everything the command line sets.
struct PanelOptions {
    ListenAddress api;
    ListenAddress ipLookup;
    ListenAddress speedTest;
    ListenAddress oauth;
    QString databasePath;
    QString serversFile;
    QString addressPool = QStringLiteral("10.66.0.0/16");
    QString exitInterface;
    QString homeCountry = QStringLiteral("PT");
    QString oauthClientId;
    QString identityApiKey;
    QString demoEmail;
    QString demoPassword;
    QString attestation;
    // PEM files of the API listener's TLS identity; both empty: plain HTTP.
    QString tlsCertificate;
    QString tlsKey;
    qint64 sweepIntervalMs = 15'000;
    AccountRules rules;
    ConnectionLimits limits;
    TunnelSettings tunnel;

    // nullopt with `error` set when the command line is wrong (`--help` is handled by
    // the caller through `helpRequested`).
    static std::optional<PanelOptions> parse(const QStringList& arguments, QString* error, QString* helpText);
};

// "90s", "15m", "2h", "30d" or plain seconds, in milliseconds; nullopt when malformed.
std::optional<qint64> parseDuration(const QString& text);
QString defaultDatabasePath();
