#include "panel.h"

#include "api/panel_api.h"
#include "auth/accounts.h"
#include "auth/token_vault.h"
#include "catalogue/bootstrap_settings.h"
#include "catalogue/server_catalogue.h"
#include "http/route_server.h"
#include "http/tls_identity.h"
#include "panel_log.h"
#include "standins/ip_lookup.h"
#include "standins/oauth_provider.h"
#include "standins/speed_test.h"
#include "store/panel_database.h"
#include "tessaro/clock.h"
#include "tunnel/tunnel_service.h"
#include "tunnel/wireguard_exit.h"

#include <QFile>
#include <cstdio>

Panel::Panel(PanelOptions options, Clock& clock) : _options(std::move(options)), _clock(clock)
{
}

// Defined here because the header only forward-declares the services, and unique_ptr needs their
// full types to delete them. Members go in reverse order of declaration, so the timer and the
// listeners are destroyed before the services declared above them.
Panel::~Panel() = default;

RouteServer* Panel::listen(const QString& name, bool jsonErrors, const ListenAddress& address, QString* url,
                           QString* error, const std::optional<QSslConfiguration>& tls)
{
    auto server = std::make_unique<RouteServer>(name, jsonErrors, _options.limits);
    if (!announce(name, address, server->listen(address.host, address.port, tls), tls.has_value(), url, error))
        return nullptr;
    // The server is kept only once it listens; on failure it is destroyed on return. The raw
    // pointer handed out stays valid when the vector grows, since only the unique_ptr moves.
    _servers.push_back(std::move(server));
    return _servers.back().get();
}

bool Panel::announce(const QString& name, const ListenAddress& address, quint16 port, bool secure, QString* url,
                     QString* error)
{
    if (port == 0) {
        *error = QStringLiteral("cannot listen on %1 for the %2 listener (in use?)").arg(address.text(), name);
        return false;
    }
    ListenAddress actual = address;
    actual.port = port;
    *url = (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + actual.text();
    // A line per listener on standard output: scripts and tests read the chosen ports.
    std::printf("tessaro-devpanel: %s listening on %s\n", qPrintable(name), qPrintable(*url));
    // Output to a pipe is buffered in blocks, so without the flush a waiting script might not see
    // the line.
    std::fflush(stdout);
    return true;
}

bool Panel::start(QString* error)
{
    // Exceptions from any step end up in the same error text as ordinary failures, so the caller
    // has one way to fail to handle.
    try {
        if (!openStore(error) || !startTunnels(error))
            return false;
        RouteServer* api = startApi(error);
        if (!api || !startStandIns(*api, error))
            return false;
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
    startSweeping();
    return true;
}

bool Panel::openStore(QString* error)
{
    _db = std::make_unique<PanelDatabase>(_options.databasePath);
    _accounts = std::make_unique<Accounts>(*_db);
    _vault = std::make_unique<TokenVault>(_clock);

    QList<ServerEntry> servers = demoServerList();
    // A given file replaces the demo list entirely; the two are not merged. At most 4 MiB of it
    // are read.
    if (!_options.serversFile.isEmpty()) {
        QFile file(_options.serversFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(_options.serversFile, file.errorString());
            return false;
        }
        QString problem;
        const auto parsed = parseServerList(file.read(4 * 1024 * 1024), &problem);
        if (!parsed) {
            *error = QStringLiteral("%1: %2").arg(_options.serversFile, problem);
            return false;
        }
        servers = *parsed;
    }
    _catalogue = std::make_unique<ServerCatalogue>(*_db, servers);
    return true;
}

bool Panel::startTunnels(QString* error)
{
    const auto pool = AddressPool::parse(_options.addressPool);
    if (!pool) {
        *error =
            QStringLiteral("--address-pool needs an IPv4 network from /8 to /30, got '%1'").arg(_options.addressPool);
        return false;
    }
    // Without an interface name _exit stays null, and the tunnel service is given that null
    // pointer.
    if (!_options.exitInterface.isEmpty()) {
        if (!WireGuardExit::isValidInterfaceName(_options.exitInterface)) {
            *error = QStringLiteral("--exit-interface is not an interface name");
            return false;
        }
        _exit = std::make_unique<WireGuardExit>(_options.exitInterface);
    }
    _tunnels = std::make_unique<TunnelService>(*_db, _clock, *_catalogue, *pool, _exit.get(), _options.tunnel);
    // This happens before the API listener opens, so no request can come in ahead of it.
    _tunnels->restore();
    return true;
}

RouteServer* Panel::startApi(QString* error)
{
    std::optional<QSslConfiguration> tls;
    if (!_options.tlsCertificate.isEmpty()) {
        // The identity is loaded before listening, so unusable TLS files stop the start instead of
        // leaving a plain HTTP listener.
        tls = loadTlsIdentity(_options.tlsCertificate, _options.tlsKey, error);
        if (!tls)
            return nullptr;
    }
    RouteServer* api = listen(QStringLiteral("api"), true, _options.api, &_apiUrl, error, tls);
    if (!api)
        return nullptr;
    // The default public URL needs the port really opened, so the listener has to come first and
    // the settings and API that use the URL after it. Routes are installed later still, which
    // works because main() enters the event loop only after start().
    if (_options.rules.publicUrl.isEmpty())
        _options.rules.publicUrl = _apiUrl;
    _bootstrap = std::make_unique<BootstrapSettings>(
        *_db, _clock, _options.rules.publicUrl + QStringLiteral("/challenge"),
        LegalPages{QStringLiteral("https://tessaro.app/privacy"), QStringLiteral("https://tessaro.app/terms"),
                   QStringLiteral("support@tessaro.app")});
    // The option can only switch attestation on or change its method; left empty, it leaves the
    // current switches alone. They are changed only when they differ from what was asked for.
    if (!_options.attestation.isEmpty()
        && (!_bootstrap->switches().attestationRequired
            || _bootstrap->switches().attestationMethod != _options.attestation)) {
        BootstrapSwitches switches = _bootstrap->switches();
        switches.attestationRequired = true;
        switches.attestationMethod = _options.attestation;
        switches.turnstileSiteKey = QStringLiteral("devpanel-site-key");
        _bootstrap->change(switches);
    }
    _api = std::make_unique<PanelApi>(*_db, _clock, *_accounts, *_vault, *_catalogue, *_bootstrap, *_tunnels,
                                      _options.rules);
    _api->install(*api);
    ensureDemoAccount();
    return api;
}

bool Panel::startStandIns(RouteServer& api, QString* error)
{
    if (_options.ipLookup.enabled) {
        QString url;
        RouteServer* server = listen(QStringLiteral("ip-lookup"), false, _options.ipLookup, &url, error);
        if (!server)
            return false;
        _ipLookup = std::make_unique<IpLookup>(*_catalogue, *_tunnels, _options.homeCountry);
        _ipLookup->install(*server);
        _ipLookup->installAdmin(api);
    }
    if (_options.speedTest.enabled) {
        QString url;
        _speedTest = std::make_unique<SpeedTest>(_clock, _options.limits);
        const bool listening = _speedTest->listen(_options.speedTest.host, _options.speedTest.port);
        // The speed test has a server of its own rather than a RouteServer, so it is announced
        // directly, with port 0 standing for a failed listen.
        if (!announce(QStringLiteral("speed-test"), _options.speedTest, listening ? _speedTest->serverPort() : 0, false,
                      &url, error))
            return false;
        _speedTest->installAdmin(api);
    }
    if (_options.oauth.enabled) {
        QString url;
        RouteServer* server = listen(QStringLiteral("oauth"), false, _options.oauth, &url, error);
        if (!server)
            return false;
        // This is the same vault that PanelApi was given.
        _oauth = std::make_unique<OAuthProvider>(*_vault, _options.oauthClientId, _options.identityApiKey);
        _oauth->install(*server);
    }
    return true;
}

void Panel::startSweeping()
{
    // The interval is capped at one hour before the cast, since QTimer takes an int: "30d" is
    // 2,592,000,000 ms, more than an int holds.
    _sweepTimer.setInterval(int(std::min<qint64>(_options.sweepIntervalMs, 3'600'000)));
    connect(&_sweepTimer, &QTimer::timeout, this, [this] {
        // An exception must not leave a slot and enter Qt's event loop. A failed sweep is logged
        // and the timer tries again at the next interval.
        try {
            _tunnels->sweep();
        } catch (const std::exception& failure) {
            qCWarning(lcPanel).noquote() << "Tunnels: sweep failed -" << failure.what();
        }
    });
    _sweepTimer.start();
}

void Panel::ensureDemoAccount()
{
    // An existing account is left as it is, so starting again with another demo password does not
    // change the stored one.
    if (_options.demoEmail.isEmpty() || _accounts->userByEmail(_options.demoEmail))
        return;
    _accounts->createUser(_options.demoEmail, QStringLiteral("Demo User"),
                          Credentials::hashPassword(_options.demoPassword, _options.rules.hashCost), true,
                          _clock.now().toMSecsSinceEpoch());
    qCInfo(lcPanel).noquote() << "Auth: demo account created";
}
