/*
 * Turns the command line into checked daemon options, or into one text that says why not.
 * CommandLine holds the option objects, which are first registered with the parser and then serve
 * as keys to read the values back. parseDaemonOptions() runs three readers in turn over one
 * DaemonOptions, and the first error ends the work and discards what was filled in so far.
 * Defaults are given as text and pass through the same checks as values typed by the user.
 */
#include "daemon_options.h"

#include "leak_firewall_rules.h"

#include <QCommandLineParser>

namespace {

// Four uses of --allow-service are accepted and a fifth is refused. The option's help text states
// the 4 separately, so both have to change together.
constexpr int maxAllowedServices = 4;

// Both bounds are inclusive, and the whole text must be a number. With a range of 100 to 600000,
// "100" passes, while "99", "250ms" and an empty text give nullopt.
std::optional<std::chrono::milliseconds> milliseconds(const QString& text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return std::chrono::milliseconds(value);
}

// An empty default means that the option has none, so reading it yields nothing unless it was
// given. The texts are read as Latin-1, so the literals passed here should stay plain ASCII.
QCommandLineOption option(const char* name, const char* description, const char* valueName,
                          const QString& defaultValue = QString())
{
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                              QString::fromLatin1(valueName), defaultValue);
}

// Every option of the command line beside --help.
struct CommandLine {
    // The socket path is the one default that the caller supplies; the others are literals below.
    explicit CommandLine(const QString& defaultSocket)
        : socket(option("socket", "Control socket path.", "path", defaultSocket))
    {
    }

    const QCommandLineOption socket;
    const QCommandLineOption group = option("allow-group", "Group allowed to control tunnels.", "name", "tessaro");
    const QCommandLineOption backend = option("backend", "auto, kernel or userspace.", "kind", "auto");
    const QCommandLineOption journal =
        option("journal", "File recording what a tunnel changed.", "path", "/run/tessaro/tunnel.json");
    const QCommandLineOption wireguardGo = option("wireguard-go", "wireguard-go program.", "path", "wireguard-go");
    const QCommandLineOption handshake =
        option("handshake-timeout-ms", "Time allowed for the first handshake.", "ms", "30000");
    const QCommandLineOption poll = option("poll-interval-ms", "Handshake polling interval during start.", "ms", "50");
    const QCommandLineOption monitor =
        option("monitor-interval-ms", "Interface check interval while connected.", "ms", "1000");
    const QCommandLineOption healthInterval =
        option("health-interval-ms", "Counter and handshake sampling while connected.", "ms", "1000");
    const QCommandLineOption reconnectAfter =
        option("reconnect-after-ms", "Sending with nothing received this long starts a reconnect.", "ms", "15000");
    const QCommandLineOption giveUpAfter =
        option("give-up-after-ms", "Reconnecting this long without success ends the tunnel.", "ms", "60000");
    const QCommandLineOption probeAfter = option(
        "probe-after-ms", "Sending with nothing received this long sends a probe through the tunnel.", "ms", "5000");
    const QCommandLineOption settle =
        option("settle-ms", "Wait after a resume or network change before setting the peers again.", "ms", "2000");
    const QCommandLineOption resolveTimeout =
        option("resolve-timeout-ms", "Wait for each round of looking an endpoint's name up again while connected.",
               "ms", "2000");
    const QCommandLineOption stateDir =
        option("state-dir", "Root-only folder of what outlives a reboot (the lockdown).", "path", "/var/lib/tessaro");
    // Has no default, so no service is let through unless one is named. It may be repeated, and
    // each use adds one entry.
    const QCommandLineOption allowService =
        option("allow-service",
               "A TCP service (name or address, and port) reachable while traffic is blocked; up to 4.", "host:port");
    const QCommandLineOption serviceRefresh =
        option("allow-service-refresh-ms",
               "How often the allowed services' names are looked up again while traffic is blocked.", "ms", "300000");

    // In the order the help lists them.
    QList<QCommandLineOption> all() const
    {
        // A new option must be added here as well as declared above. The parser knows only what
        // this list registers and rejects anything else as an unknown option.
        return {socket, group,          backend,        journal,        wireguardGo, handshake,
                poll,   monitor,        healthInterval, reconnectAfter, giveUpAfter, probeAfter,
                settle, resolveTimeout, allowService,   serviceRefresh, stateDir};
    }
};

// The socket, the files and the WireGuard backend; the error when one is wrong.
std::optional<QString> readPlaces(const QCommandLineParser& parser, const CommandLine& cl, DaemonOptions& options)
{
    // value() returns the default when an option was not given. The paths are stored before they
    // are checked, which is fine because an error makes the caller discard the whole object. The
    // program for wireguard-go is not held to an absolute path, as its default is a bare name.
    options.socketPath = parser.value(cl.socket);
    options.allowGroup = parser.value(cl.group);
    options.tunnel.journalPath = parser.value(cl.journal);
    options.tunnel.wireguardGo = parser.value(cl.wireguardGo);
    options.tunnel.stateDirectory = parser.value(cl.stateDir);
    if (!options.socketPath.startsWith(QLatin1Char('/')) || !options.tunnel.journalPath.startsWith(QLatin1Char('/'))
        || !options.tunnel.stateDirectory.startsWith(QLatin1Char('/')))
        return QStringLiteral("--socket, --journal and --state-dir need absolute paths");
    // The comparison is exact and case-sensitive, so "Kernel" is refused.
    const QString kind = parser.value(cl.backend);
    if (kind == QLatin1String("auto"))
        options.tunnel.backend = TunnelOptions::Backend::Auto;
    else if (kind == QLatin1String("kernel"))
        options.tunnel.backend = TunnelOptions::Backend::Kernel;
    else if (kind == QLatin1String("userspace"))
        options.tunnel.backend = TunnelOptions::Backend::Userspace;
    else
        return QStringLiteral("--backend must be auto, kernel or userspace");
    return std::nullopt;
}

// The intervals and time-outs, each within its range; the error when one is not.
std::optional<QString> readTimes(const QCommandLineParser& parser, const CommandLine& cl, TunnelOptions& tunnel)
{
    // All ten values are converted first and tested together, so the dereferences further down are
    // reached only when each one holds a value. The error therefore does not say which option was
    // wrong.
    const auto handshakeMs = milliseconds(parser.value(cl.handshake), 100, 600'000);
    const auto pollMs = milliseconds(parser.value(cl.poll), 1, 10'000);
    const auto monitorMs = milliseconds(parser.value(cl.monitor), 10, 600'000);
    const auto healthMs = milliseconds(parser.value(cl.healthInterval), 10, 600'000);
    // The upper bound of 3'600'000 ms is one hour, as it is for the give-up and probe times.
    const auto reconnectMs = milliseconds(parser.value(cl.reconnectAfter), 100, 3'600'000);
    const auto giveUpMs = milliseconds(parser.value(cl.giveUpAfter), 100, 3'600'000);
    // The only time that may be 0; the others need at least 1 ms, 10 ms or 100 ms.
    const auto settleMs = milliseconds(parser.value(cl.settle), 0, 600'000);
    const auto probeMs = milliseconds(parser.value(cl.probeAfter), 100, 3'600'000);
    const auto resolveMs = milliseconds(parser.value(cl.resolveTimeout), 10, 60'000);
    // Ranges from a tenth of a second to one day, since 86'400'000 ms is 24 hours.
    const auto serviceRefreshMs = milliseconds(parser.value(cl.serviceRefresh), 100, 86'400'000);
    if (!handshakeMs || !pollMs || !monitorMs || !healthMs || !reconnectMs || !giveUpMs || !settleMs || !probeMs
        || !resolveMs || !serviceRefreshMs)
        return QStringLiteral("a time option is out of range");
    tunnel.serviceRefresh = *serviceRefreshMs;
    tunnel.healthInterval = *healthMs;
    tunnel.health.reconnectAfter = *reconnectMs;
    tunnel.health.giveUpAfter = *giveUpMs;
    tunnel.settleTime = *settleMs;
    tunnel.health.probeAfter = *probeMs;
    tunnel.resolveTimeout = *resolveMs;
    tunnel.handshakeTimeout = *handshakeMs;
    tunnel.pollInterval = *pollMs;
    tunnel.monitorInterval = *monitorMs;
    return std::nullopt;
}

// The services reachable while traffic is blocked; the error when one does not read.
std::optional<QString> readAllowedServices(const QCommandLineParser& parser, const CommandLine& cl,
                                           TunnelOptions& tunnel)
{
    // Returns one entry for each use of the option, in the order given, and an empty list when it
    // was not used. Repeating the same service counts twice towards the limit.
    const QStringList services = parser.values(cl.allowService);
    // Each one is a hole in the blocking; a handful is all a client's API needs.
    if (services.size() > maxAllowedServices)
        return QStringLiteral("--allow-service is given more than %1 times").arg(maxAllowedServices);
    for (const QString& text : services) {
        // Text that does not parse is refused. When the parsed endpoint carries a literal address,
        // that address must also pass isServiceAddress(); without a literal there is no address to
        // test yet.
        const auto service = Endpoint::parse(text);
        if (!service || (service->literal && !isServiceAddress(*service->literal)))
            return QStringLiteral("--allow-service needs HOST:PORT (a name or an address, [v6]:port): %1").arg(text);
        tunnel.allowedServices << *service;
    }
    return std::nullopt;
}

} // namespace

// Help comes back through the same QString alternative as the errors, so by type alone the caller
// sees only "options" or "text to show".
std::variant<DaemonOptions, QString> parseDaemonOptions(const QStringList& arguments, const QString& defaultSocket)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaro tunnel controller"));
    parser.addHelpOption();
    const CommandLine cl(defaultSocket);
    parser.addOptions(cl.all());
    // parse() only reports a failure, whereas process() would print it and exit the program
    // itself. An unknown option fails here, before help is considered, so "--help" together with a
    // bad option yields the error.
    if (!parser.parse(arguments))
        return parser.errorText();
    if (parser.isSet(QStringLiteral("help")))
        return parser.helpText();
    // The program name in arguments[0] is not counted as positional, so anything found here is a
    // stray word.
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument");

    DaemonOptions options;
    // The readers return an engaged optional on failure, so a true condition means an error and
    // nullopt means carry on.
    if (auto error = readPlaces(parser, cl, options))
        return *error;
    if (auto error = readTimes(parser, cl, options.tunnel))
        return *error;
    if (auto error = readAllowedServices(parser, cl, options.tunnel))
        return *error;
    return options;
}
