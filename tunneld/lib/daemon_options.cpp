#include "daemon_options.h"

#include "leak_firewall_rules.h"

#include <QCommandLineParser>

namespace {

constexpr int maxAllowedServices = 4;

std::optional<std::chrono::milliseconds> milliseconds(const QString& text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return std::chrono::milliseconds(value);
}

} // namespace

std::variant<DaemonOptions, QString> parseDaemonOptions(const QStringList& arguments, const QString& defaultSocket)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaro tunnel controller"));
    parser.addHelpOption();
    const QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Control socket path."),
                                    QStringLiteral("path"), defaultSocket);
    const QCommandLineOption group(QStringLiteral("allow-group"), QStringLiteral("Group allowed to control tunnels."),
                                   QStringLiteral("name"), QStringLiteral("tessaro"));
    const QCommandLineOption backend(QStringLiteral("backend"), QStringLiteral("auto, kernel or userspace."),
                                     QStringLiteral("kind"), QStringLiteral("auto"));
    const QCommandLineOption journal(QStringLiteral("journal"), QStringLiteral("File recording what a tunnel changed."),
                                     QStringLiteral("path"), QStringLiteral("/run/tessaro/tunnel.json"));
    const QCommandLineOption wireguardGo(QStringLiteral("wireguard-go"), QStringLiteral("wireguard-go program."),
                                         QStringLiteral("path"), QStringLiteral("wireguard-go"));
    const QCommandLineOption handshake(QStringLiteral("handshake-timeout-ms"),
                                       QStringLiteral("Time allowed for the first handshake."), QStringLiteral("ms"),
                                       QStringLiteral("30000"));
    const QCommandLineOption poll(QStringLiteral("poll-interval-ms"),
                                  QStringLiteral("Handshake polling interval during start."), QStringLiteral("ms"),
                                  QStringLiteral("50"));
    const QCommandLineOption monitor(QStringLiteral("monitor-interval-ms"),
                                     QStringLiteral("Interface check interval while connected."), QStringLiteral("ms"),
                                     QStringLiteral("1000"));
    const QCommandLineOption healthInterval(QStringLiteral("health-interval-ms"),
                                            QStringLiteral("Counter and handshake sampling while connected."),
                                            QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption reconnectAfter(
        QStringLiteral("reconnect-after-ms"),
        QStringLiteral("Sending with nothing received this long starts a reconnect."), QStringLiteral("ms"),
        QStringLiteral("15000"));
    const QCommandLineOption giveUpAfter(QStringLiteral("give-up-after-ms"),
                                         QStringLiteral("Reconnecting this long without success ends the tunnel."),
                                         QStringLiteral("ms"), QStringLiteral("60000"));
    const QCommandLineOption probeAfter(
        QStringLiteral("probe-after-ms"),
        QStringLiteral("Sending with nothing received this long sends a probe through the tunnel."),
        QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption settle(
        QStringLiteral("settle-ms"),
        QStringLiteral("Wait after a resume or network change before setting the peers again."), QStringLiteral("ms"),
        QStringLiteral("2000"));
    const QCommandLineOption resolveTimeout(
        QStringLiteral("resolve-timeout-ms"),
        QStringLiteral("Wait for each round of looking an endpoint's name up again while connected."),
        QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption stateDir(QStringLiteral("state-dir"),
                                      QStringLiteral("Root-only folder of what outlives a reboot (the lockdown)."),
                                      QStringLiteral("path"), QStringLiteral("/var/lib/tessaro"));
    const QCommandLineOption allowService(
        QStringLiteral("allow-service"),
        QStringLiteral("A TCP service (name or address, and port) reachable while traffic is blocked; up to 4."),
        QStringLiteral("host:port"));
    const QCommandLineOption serviceRefresh(
        QStringLiteral("allow-service-refresh-ms"),
        QStringLiteral("How often the allowed services' names are looked up again while traffic is blocked."),
        QStringLiteral("ms"), QStringLiteral("300000"));
    parser.addOptions({socket, group, backend, journal, wireguardGo, handshake, poll, monitor, healthInterval,
                       reconnectAfter, giveUpAfter, probeAfter, settle, resolveTimeout, allowService, serviceRefresh,
                       stateDir});
    if (!parser.parse(arguments))
        return parser.errorText();
    if (parser.isSet(QStringLiteral("help")))
        return parser.helpText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument");

    DaemonOptions options;
    options.socketPath = parser.value(socket);
    options.allowGroup = parser.value(group);
    options.tunnel.journalPath = parser.value(journal);
    options.tunnel.wireguardGo = parser.value(wireguardGo);
    options.tunnel.stateDirectory = parser.value(stateDir);
    if (!options.socketPath.startsWith(QLatin1Char('/')) || !options.tunnel.journalPath.startsWith(QLatin1Char('/'))
        || !options.tunnel.stateDirectory.startsWith(QLatin1Char('/')))
        return QStringLiteral("--socket, --journal and --state-dir need absolute paths");
    const QString kind = parser.value(backend);
    if (kind == QLatin1String("auto"))
        options.tunnel.backend = TunnelOptions::Backend::Auto;
    else if (kind == QLatin1String("kernel"))
        options.tunnel.backend = TunnelOptions::Backend::Kernel;
    else if (kind == QLatin1String("userspace"))
        options.tunnel.backend = TunnelOptions::Backend::Userspace;
    else
        return QStringLiteral("--backend must be auto, kernel or userspace");
    const auto handshakeMs = milliseconds(parser.value(handshake), 100, 600'000);
    const auto pollMs = milliseconds(parser.value(poll), 1, 10'000);
    const auto monitorMs = milliseconds(parser.value(monitor), 10, 600'000);
    const auto healthMs = milliseconds(parser.value(healthInterval), 10, 600'000);
    const auto reconnectMs = milliseconds(parser.value(reconnectAfter), 100, 3'600'000);
    const auto giveUpMs = milliseconds(parser.value(giveUpAfter), 100, 3'600'000);
    const auto settleMs = milliseconds(parser.value(settle), 0, 600'000);
    const auto probeMs = milliseconds(parser.value(probeAfter), 100, 3'600'000);
    const auto resolveMs = milliseconds(parser.value(resolveTimeout), 10, 60'000);
    const auto serviceRefreshMs = milliseconds(parser.value(serviceRefresh), 100, 86'400'000);
    if (!handshakeMs || !pollMs || !monitorMs || !healthMs || !reconnectMs || !giveUpMs || !settleMs || !probeMs
        || !resolveMs || !serviceRefreshMs)
        return QStringLiteral("a time option is out of range");
    const QStringList services = parser.values(allowService);
    // Each one is a hole in the blocking; a handful is all a client's API needs.
    if (services.size() > maxAllowedServices)
        return QStringLiteral("--allow-service is given more than %1 times").arg(maxAllowedServices);
    for (const QString& text : services) {
        const auto service = Endpoint::parse(text);
        if (!service || (service->literal && !isServiceAddress(*service->literal)))
            return QStringLiteral("--allow-service needs HOST:PORT (a name or an address, [v6]:port): %1").arg(text);
        options.tunnel.allowedServices << *service;
    }
    options.tunnel.serviceRefresh = *serviceRefreshMs;
    options.tunnel.healthInterval = *healthMs;
    options.tunnel.health.reconnectAfter = *reconnectMs;
    options.tunnel.health.giveUpAfter = *giveUpMs;
    options.tunnel.settleTime = *settleMs;
    options.tunnel.health.probeAfter = *probeMs;
    options.tunnel.resolveTimeout = *resolveMs;
    options.tunnel.handshakeTimeout = *handshakeMs;
    options.tunnel.pollInterval = *pollMs;
    options.tunnel.monitorInterval = *monitorMs;
    return options;
}
