#pragma once

#include "panel_options.h"

#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>
#include <optional>

class Clock;
class PanelDatabase;
class Accounts;
class TokenVault;
class ServerCatalogue;
class BootstrapSettings;
class ExitInterface;
class TunnelService;
class PanelApi;
class RouteServer;
class IpLookup;
class SpeedTest;
class OAuthProvider;

// The whole panel: its file, its services and its listeners.
class Panel final : public QObject {
public:
    explicit Panel(PanelOptions options, Clock& clock);
    ~Panel() override;

    // Opens the file, starts every enabled listener and prints where each one listens.
    bool start(QString* error);

    // "http://HOST:PORT" (or https) of the API listener once started.
    QString apiUrl() const { return _apiUrl; }

private:
    PanelOptions _options;
    Clock& _clock;
    std::unique_ptr<PanelDatabase> _db;
    std::unique_ptr<Accounts> _accounts;
    std::unique_ptr<TokenVault> _vault;
    std::unique_ptr<ServerCatalogue> _catalogue;
    std::unique_ptr<BootstrapSettings> _bootstrap;
    std::unique_ptr<ExitInterface> _exit;
    std::unique_ptr<TunnelService> _tunnels;
    std::unique_ptr<PanelApi> _api;
    std::unique_ptr<IpLookup> _ipLookup;
    std::unique_ptr<SpeedTest> _speedTest;
    std::unique_ptr<OAuthProvider> _oauth;
    std::vector<std::unique_ptr<RouteServer>> _servers;
    QTimer _sweepTimer;
    QString _apiUrl;

    // The parts start() brings up, in order; each says what went wrong in `error`.
    bool openStore(QString* error);
    bool startTunnels(QString* error);
    // The API listener with its routes, or null.
    RouteServer* startApi(QString* error);
    // The enabled stand-ins, each on its own listener, their admin routes on `api`.
    bool startStandIns(RouteServer& api, QString* error);
    void startSweeping();
    RouteServer* listen(const QString& name, bool jsonErrors, const ListenAddress& address, QString* url,
                        QString* error, const std::optional<QSslConfiguration>& tls = std::nullopt);
    // Prints where listener `name` listens (`port` 0: it could not), for scripts and tests.
    bool announce(const QString& name, const ListenAddress& address, quint16 port, bool secure, QString* url,
                  QString* error);
    void ensureDemoAccount();
};
