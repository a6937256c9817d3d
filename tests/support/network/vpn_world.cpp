/*
 * Brings up the network and then the three programs in it, each started through the argv prefix of
 * its own namespace. build() has to succeed before start(), and start() before the panel, the
 * controller or the addresses are used, since the pointers are null until then. Destruction runs
 * in reverse, so the process objects go before the network they run in.
 */
#include "support/network/vpn_world.h"

#include <QRegularExpression>

namespace {
// A listener's address as seen from the client namespace: its port on `host`.
QUrl reachedAt(QUrl url, const QString& host)
{
    url.setHost(host);
    return url;
}
} // namespace

VpnWorld::VpnWorld(QString tunnelDevice) : _network(std::move(tunnelDevice))
{
}

bool VpnWorld::build(QString* failure)
{
    return _network.build(failure) && _network.addInternet(failure);
}

bool VpnWorld::start(QString* failure)
{
    // Port 0 lets the system choose, so the real ports are known only once a program has started.
    const QString anywhere = QStringLiteral("0.0.0.0:0");
    _panel = std::make_unique<PanelProcess>(
        QStringList{"--listen", anywhere, "--speed-test-listen", anywhere, "--oauth-listen", anywhere, "--no-ip-lookup",
                    "--exit-interface", _network.exitDevice(), "--exit-endpoint", _network.exitEndpoint(),
                    "--address-pool", VpnTestNetwork::addressPool()},
        _network.inExitArgv({}));
    if (!_panel->started()) {
        *failure = QStringLiteral("tessaro-devpanel did not start at the exit: ") + _panel->failure();
        return false;
    }
    _internet = std::make_unique<PanelProcess>(
        QStringList{"--ip-lookup-listen", anywhere, "--no-speed-test", "--no-oauth", "--demo-account", ""},
        _network.inInternetArgv({}));
    if (!_internet->started()) {
        *failure = QStringLiteral("tessaro-devpanel did not start in the internet: ") + _internet->failure();
        return false;
    }
    _controller = std::make_unique<TunneldProcess>(_network.inClientArgv({}));
    if (!_controller->start(failure))
        return false;
    _api = reachedAt(_panel->api(), VpnTestNetwork::exitPublicAddress());
    _speedTest = reachedAt(_panel->speedTest(), VpnTestNetwork::exitPublicAddress());
    _ipLookup = reachedAt(_internet->ipLookup(), VpnTestNetwork::internetAddress());
    return true;
}

QStringList VpnWorld::issuedServers() const
{
    // Captures the word after "on": "Tunnels: issued a on b at " gives b. Repeats are kept.
    static const QRegularExpression issued(QStringLiteral("Tunnels: issued \\S+ on (\\S+) at "));
    QStringList servers;
    for (auto match = issued.globalMatch(_panel->log()); match.hasNext();)
        servers << match.next().captured(1);
    return servers;
}
