/*
 * Turns the command line into typed PanelOptions. CommandLine declares the options with their
 * defaults as text, so defaults pass through the same checks as values the user typed.
 * PanelOptions::parse() runs the Qt parser and then three readers, for listeners, accounts and
 * tunnels, which convert the text through OptionReader. The first value that does not read leaves
 * its message in the error and ends the parse. Some values, such as the address pool and the file
 * paths, are only copied here and are checked when the panel starts.
 */
#include "panel_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

QString ListenAddress::text() const
{
    const QString host = this->host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + this->host.toString() + u']'
                                                                                : this->host.toString();
    return host + u':' + QString::number(port);
}

std::optional<ListenAddress> ListenAddress::parse(const QString& text)
{
    // The last colon followed by one to five digits splits host from port. Brackets are optional,
    // so "[::1]:8787" and "::1:8787" both give host "::1" and port 8787.
    static const QRegularExpression pattern(QStringLiteral(R"(^\[?([^\[\]]+?)\]?:(\d{1,5})$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QHostAddress host;
    const QString hostText = match.captured(1);
    // This is the only name accepted, and it means the IPv4 address 127.0.0.1. Anything else must
    // be a literal address, because setAddress() does no lookup.
    if (hostText == u"localhost")
        host = QHostAddress::LocalHost;
    else if (!host.setAddress(hostText))
        return std::nullopt;
    // Five digits always fit an int, so only the upper bound needs a test: 70000 matches the
    // pattern and is refused here. Port 0 passes and asks for any free port.
    const int port = match.captured(2).toInt();
    if (port > 65535)
        return std::nullopt;
    return ListenAddress{host, quint16(port), true};
}

// Gives milliseconds: "500ms" is 500, "15m" is 15 * 60,000 = 900,000, and a plain "90" counts as
// seconds and gives 90,000. Signs, fractions and combinations such as "1h30m" do not match. Zero
// is accepted here and refused by OptionReader::duration().
std::optional<qint64> parseDuration(const QString& text)
{
    // Nine digits keep the products within 64 bits: 999,999,999 days are about 8.6e16 ms, and a
    // qint64 holds about 9.2e18.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{1,9})(ms|s|m|h|d)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 value = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    if (unit == u"ms")
        return value;
    if (unit == u"m")
        return value * 60'000;
    if (unit == u"h")
        return value * 3'600'000;
    if (unit == u"d")
        return value * 86'400'000;
    // Both "s" and a missing unit end up here.
    return value * 1000;
}

QString defaultDatabasePath()
{
    // An unset variable and an empty one are treated alike, and both fall back to the directory
    // under the home directory.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/tessaro-devpanel/devpanel.sqlite");
}

namespace {
// Every option of the command line, in the order the help lists them.
struct CommandLine {
    // An option with a value name, such as HOST:PORT, takes a value; one without it is a plain
    // flag, read with isSet().
    const QCommandLineOption help{{"h", "help"}, QStringLiteral("Show this help.")};
    // The four listeners default to different ports, 8787 to 8790, so that all can run side by
    // side, and to loopback, so that other machines cannot reach them unless an address is given.
    const QCommandLineOption listen{"listen", "API listener (port 0: any free port).", "HOST:PORT", "127.0.0.1:8787"};
    // The default path is worked out when a CommandLine is constructed, from the environment at
    // that moment.
    const QCommandLineOption db{"db", "SQLite file, created and migrated at start.", "PATH", defaultDatabasePath()};
    const QCommandLineOption servers{"servers", "Server catalogue JSON file (default: a built-in demo list).", "FILE"};
    const QCommandLineOption ipLookup{"ip-lookup-listen", "IP lookup stand-in listener (/json).", "HOST:PORT",
                                      "127.0.0.1:8788"};
    const QCommandLineOption noIpLookup{"no-ip-lookup", "Do not start the IP lookup stand-in."};
    const QCommandLineOption speed{"speed-test-listen",
                                   "Speed test and connectivity check stand-in (/__down, /__up, /generate_204).",
                                   "HOST:PORT", "127.0.0.1:8789"};
    const QCommandLineOption noSpeed{"no-speed-test", "Do not start the speed test stand-in."};
    const QCommandLineOption oauth{
        "oauth-listen", "OAuth and identity exchange stand-in (/oauth/authorize, /oauth/token, /identity/exchange).",
        "HOST:PORT", "127.0.0.1:8790"};
    const QCommandLineOption noOauth{"no-oauth", "Do not start the OAuth stand-in."};
    const QCommandLineOption clientId{"oauth-client-id", "OAuth client id to accept (default: any).", "ID"};
    const QCommandLineOption apiKey{"identity-api-key", "Key the identity exchange expects as `key`.", "KEY",
                                    "devpanel-firebase-key"};
    const QCommandLineOption hashCost{"hash-cost", "Argon2id cost: min, interactive or moderate.", "COST",
                                      "interactive"};
    const QCommandLineOption tokenLifetime{"token-lifetime", "Session lifetime, extended on every use.", "DURATION",
                                           "30d"};
    const QCommandLineOption blocked{"blocked-domains", "Comma-separated e-mail domains refused at sign-up.", "LIST",
                                     "mailinator.com,blocked.test"};
    const QCommandLineOption maxDevices{"max-devices", "Devices per account.", "N", "5"};
    const QCommandLineOption cooldown{"resend-cooldown", "Wait between two verification codes or reset links.",
                                      "DURATION", "60s"};
    const QCommandLineOption codeLifetime{"code-lifetime", "Lifetime of a verification code.", "DURATION", "15m"};
    const QCommandLineOption loginAttempts{"login-attempts", "Failed sign-ins per address and caller before a pause.",
                                           "N", "5"};
    const QCommandLineOption accountAttempts{
        "account-login-attempts", "Failed sign-ins per address from all callers before a pause.", "N", "100"};
    const QCommandLineOption hashWorkers{"hash-workers", "Threads that hash passwords.", "N", "2"};
    const QCommandLineOption hashQueue{
        "hash-queue", "Password hashes (sign-in, sign-up, reset) waiting for a thread before 429 Busy.", "N", "32"};
    const QCommandLineOption idleTimeout{"idle-timeout", "Close connections silent for this long.", "DURATION", "30s"};
    const QCommandLineOption maxConnections{
        "max-connections", "Connections each listener holds at once; more are answered 503.", "N", "200"};
    const QCommandLineOption loginWindow{"login-window", "Window of the failed sign-in count.", "DURATION", "15m"};
    const QCommandLineOption publicUrl{"public-url",
                                       "Address of the API listener in e-mailed links (default http://LISTEN).", "URL"};
    const QCommandLineOption exitIf{"exit-interface", "WireGuard device tunnels end on (needs root).", "NAME"};
    const QCommandLineOption exitEndpoint{
        "exit-endpoint", "HOST:PORT clients reach the exit at (default: each server's hostname:51820).", "HOST:PORT"};
    const QCommandLineOption pool{"address-pool", "IPv4 network of tunnel addresses; its first host is the exit.",
                                  "CIDR", "10.66.0.0/16"};
    const QCommandLineOption dns{"dns", "DNS server written into tunnel configurations.", "ADDRESS", "1.1.1.1"};
    const QCommandLineOption heartbeat{"heartbeat-timeout", "Release a tunnel after this long without a heartbeat.",
                                       "DURATION", "180s"};
    const QCommandLineOption sweep{"sweep-interval", "How often silent tunnels are looked for.", "DURATION", "15s"};
    const QCommandLineOption home{"home-country", "Country the IP lookup reports for callers outside a tunnel.", "CODE",
                                  "PT"};
    const QCommandLineOption demo{"demo-account", "EMAIL:PASSWORD of a verified account made at start; empty for none.",
                                  "EMAIL:PASSWORD", "demo@tessaro.test:tessaro-demo"};
    const QCommandLineOption tlsCert{
        "tls-cert", "PEM certificate (chain) of the API listener, which then speaks only HTTPS; needs --tls-key.",
        "PATH"};
    const QCommandLineOption tlsKey{"tls-key", "PEM private key (RSA or EC, unencrypted) of --tls-cert.", "PATH"};
    const QCommandLineOption attest{
        "attestation", "Require sign-up attestation from the start: TURNSTILE, PLAY_INTEGRITY or APP_ATTEST.",
        "METHOD"};

    // Each option with its default, if any, at the end of its description.
    QList<QCommandLineOption> all() const
    {
        // An option declared above must also be listed here, or the parser rejects it as unknown.
        // These are copies, so the descriptions can be changed while the members stay const;
        // values are still found through the members because the lookup goes by option name.
        QList<QCommandLineOption> options{help,        listen,    db,           servers,        ipLookup,
                                          noIpLookup,  speed,     noSpeed,      oauth,          noOauth,
                                          clientId,    apiKey,    hashCost,     tokenLifetime,  blocked,
                                          maxDevices,  cooldown,  codeLifetime, loginAttempts,  accountAttempts,
                                          hashWorkers, hashQueue, idleTimeout,  maxConnections, loginWindow,
                                          publicUrl,   exitIf,    exitEndpoint, pool,           dns,
                                          heartbeat,   sweep,     home,         demo,           attest,
                                          tlsCert,     tlsKey};
        for (QCommandLineOption& option : options) {
            // "Devices per account." becomes "Devices per account. Default: 5." A text that
            // already speaks of its default is left as it is.
            if (!option.defaultValues().isEmpty() && !option.description().contains(u"default"))
                option.setDescription(option.description() + QStringLiteral(" Default: ")
                                      + option.defaultValues().join(u',') + u'.');
        }
        return options;
    }
};

// Typed values of the parsed command line. A value that does not read leaves its message
// in `error` and yields false.
class OptionReader {
public:
    // The reader keeps a reference and a pointer, so the parser and the error string must outlive
    // it.
    OptionReader(const QCommandLineParser& parser, QString* error) : _parser(parser), _error(error) {}

    QString value(const QCommandLineOption& option) const { return _parser.value(option); }
    bool isSet(const QCommandLineOption& option) const { return _parser.isSet(option); }

    // It returns false in every case, so a reader can record its message and give up in one return
    // statement.
    bool fail(QString message) const
    {
        *_error = std::move(message);
        return false;
    }

    // As in the two methods after it, the output is written only when the value was read; on
    // failure it keeps what it held.
    bool address(const QCommandLineOption& option, ListenAddress* out) const
    {
        const auto parsed = ListenAddress::parse(value(option));
        if (!parsed)
            return fail(QStringLiteral("--%1 needs HOST:PORT, got '%2'").arg(option.names().first(), value(option)));
        *out = *parsed;
        return true;
    }

    bool duration(const QCommandLineOption& option, qint64* out) const
    {
        const auto parsed = parseDuration(value(option));
        // Zero reads as a duration but is refused, so timeouts and intervals are always positive.
        if (!parsed || *parsed <= 0)
            return fail(QStringLiteral("--%1 needs a duration, got '%2'").arg(option.names().first(), value(option)));
        *out = *parsed;
        return true;
    }

    bool count(const QCommandLineOption& option, int* out) const
    {
        bool ok = false;
        // toInt() takes the whole text or nothing, so "5x" fails instead of reading as 5. The
        // accepted range is 1 to 100,000.
        const int parsed = value(option).toInt(&ok);
        if (!ok || parsed < 1 || parsed > 100000)
            return fail(QStringLiteral("--%1 needs a whole number from 1, got '%2'")
                            .arg(option.names().first(), value(option)));
        *out = parsed;
        return true;
    }

private:
    const QCommandLineParser& _parser;
    QString* _error;
};

// The listeners, their connection limits and TLS, and the stand-ins' settings.
bool readListeners(const OptionReader& in, const CommandLine& cl, PanelOptions& o)
{
    if (!in.address(cl.listen, &o.api) || !in.address(cl.ipLookup, &o.ipLookup) || !in.address(cl.speed, &o.speedTest)
        || !in.address(cl.oauth, &o.oauth))
        return false;
    // These lines must follow the address() calls, because those replace the whole ListenAddress,
    // its enabled flag included.
    o.ipLookup.enabled = !in.isSet(cl.noIpLookup);
    o.speedTest.enabled = !in.isSet(cl.noSpeed);
    o.oauth.enabled = !in.isSet(cl.noOauth);
    qint64 idleMs = 0;
    if (!in.duration(cl.idleTimeout, &idleMs) || !in.count(cl.maxConnections, &o.limits.maxConnections))
        return false;
    // The value is capped at one hour before it is narrowed to int: "2h" is 7,200,000 ms and
    // becomes 3,600,000, and "30d" would not fit an int at all.
    o.limits.idleTimeoutMs = int(std::min<qint64>(idleMs, 3'600'000));
    o.tlsCertificate = in.value(cl.tlsCert);
    o.tlsKey = in.value(cl.tlsKey);
    // The test is true when exactly one of the two is given. The files themselves are opened only
    // when the API listener starts.
    if (o.tlsCertificate.isEmpty() != o.tlsKey.isEmpty())
        return in.fail(QStringLiteral("--tls-cert and --tls-key go together"));
    o.oauthClientId = in.value(cl.clientId);
    o.identityApiKey = in.value(cl.apiKey);
    o.homeCountry = in.value(cl.home).toUpper();
    return true;
}

// The account rules: sessions, codes, sign-in limits, password hashing, the demo account.
bool readAccounts(const OptionReader& in, const CommandLine& cl, PanelOptions& o)
{
    AccountRules& rules = o.rules;
    // These four are durations in milliseconds and the five below are counts, so each group goes
    // through its own check.
    if (!in.duration(cl.tokenLifetime, &rules.tokenLifetimeMs) || !in.duration(cl.cooldown, &rules.resendCooldownMs)
        || !in.duration(cl.codeLifetime, &rules.codeLifetimeMs) || !in.duration(cl.loginWindow, &rules.loginWindowMs))
        return false;
    if (!in.count(cl.maxDevices, &rules.maxDevices) || !in.count(cl.loginAttempts, &rules.loginAttempts)
        || !in.count(cl.accountAttempts, &rules.accountLoginAttempts) || !in.count(cl.hashWorkers, &rules.hashWorkers)
        || !in.count(cl.hashQueue, &rules.hashQueue))
        return false;
    if (!Credentials::parseHashCost(in.value(cl.hashCost), &rules.hashCost))
        return in.fail(QStringLiteral("--hash-cost is one of min, interactive, moderate"));
    // Domains are trimmed and lower-cased for later comparison: "Mailinator.com, blocked.test"
    // gives "mailinator.com" and "blocked.test".
    for (const QString& domain : in.value(cl.blocked).split(u',', Qt::SkipEmptyParts))
        rules.blockedDomains.append(domain.trimmed().toLower());
    // It stays empty unless given; Panel then fills in the address the API listener really got.
    rules.publicUrl = in.value(cl.publicUrl);
    const QString demoAccount = in.value(cl.demo);
    if (!demoAccount.isEmpty()) {
        o.demoEmail = demoAccount.section(u':', 0, 0);
        o.demoPassword = demoAccount.section(u':', 1);
        if (!isEmailAddress(o.demoEmail) || o.demoPassword.size() < 8)
            return in.fail(
                QStringLiteral("--demo-account needs EMAIL:PASSWORD with a password of at least 8 characters"));
    }
    o.attestation = in.value(cl.attest);
    // The names are compared exactly, so "turnstile" in lower case is refused. An empty value
    // passes and leaves attestation as the panel's settings have it.
    if (!o.attestation.isEmpty() && !QStringList{"TURNSTILE", "PLAY_INTEGRITY", "APP_ATTEST"}.contains(o.attestation))
        return in.fail(QStringLiteral("--attestation is one of TURNSTILE, PLAY_INTEGRITY, APP_ATTEST"));
    return true;
}

// The tunnels: the exit, the address pool, DNS, and how silent tunnels are released.
bool readTunnels(const OptionReader& in, const CommandLine& cl, PanelOptions& o)
{
    if (!in.duration(cl.heartbeat, &o.tunnel.heartbeatTimeoutMs) || !in.duration(cl.sweep, &o.sweepIntervalMs))
        return false;
    // The pool and the interface name are checked in Panel::startTunnels(), which reports a bad
    // one as a failed start rather than a bad command line.
    o.addressPool = in.value(cl.pool);
    o.tunnel.dns = in.value(cl.dns);
    o.exitInterface = in.value(cl.exitIf);
    // The option has no default, so the endpoint is touched only when the user gave one.
    if (in.isSet(cl.exitEndpoint)) {
        // Unlike a listener address, this one may be a host name, since it is passed on as text
        // and not opened here. An IPv6 address needs its brackets: "[::1]:51820" matches and
        // "::1:51820" does not.
        static const QRegularExpression endpointPattern(
            QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+):\d{1,5}$)"));
        if (!endpointPattern.match(in.value(cl.exitEndpoint)).hasMatch())
            return in.fail(QStringLiteral("--exit-endpoint needs HOST:PORT"));
        o.tunnel.exitEndpoint = in.value(cl.exitEndpoint);
    }
    return true;
}
} // namespace

// Returns nullopt both for an error and for a request for help. Help leaves the error untouched,
// so the caller must pass in an empty string to tell the two apart. The first argument is taken to
// be the program name and is skipped by the parser.
std::optional<PanelOptions> PanelOptions::parse(const QStringList& arguments, QString* error, QString* helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local reference server of the Tessaro API, with stand-ins for the outside services.\n"
                       "Durations take a unit: 500ms, 90s, 15m, 2h, 30d (plain numbers are seconds).\n"
                       "Demo account (unless --demo-account is empty): demo@tessaro.test / tessaro-demo"));
    const CommandLine cl;
    parser.addOptions(cl.all());

    *helpText = parser.helpText();
    // QCommandLineParser::process() would print and exit by itself; parse() leaves the message and
    // the exit status to main().
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Help comes before the checks of stray arguments and values, so it is shown even when those
    // are wrong. An unknown option has already failed above.
    if (parser.isSet(cl.help))
        return std::nullopt;
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return std::nullopt;
    }

    const OptionReader in(parser, error);
    PanelOptions o;
    // The readers run in this order and stop at the first failure, so a command line with several
    // mistakes reports one at a time.
    if (!readListeners(in, cl, o) || !readAccounts(in, cl, o) || !readTunnels(in, cl, o))
        return std::nullopt;
    o.databasePath = in.value(cl.db);
    o.serversFile = in.value(cl.servers);
    return o;
}
