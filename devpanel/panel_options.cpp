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
    static const QRegularExpression pattern(QStringLiteral(R"(^\[?([^\[\]]+?)\]?:(\d{1,5})$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QHostAddress host;
    const QString hostText = match.captured(1);
    if (hostText == u"localhost")
        host = QHostAddress::LocalHost;
    else if (!host.setAddress(hostText))
        return std::nullopt;
    const int port = match.captured(2).toInt();
    if (port > 65535)
        return std::nullopt;
    return ListenAddress{host, quint16(port), true};
}

std::optional<qint64> parseDuration(const QString& text)
{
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
    return value * 1000;
}

QString defaultDatabasePath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/tessaro-devpanel/devpanel.sqlite");
}

std::optional<PanelOptions> PanelOptions::parse(const QStringList& arguments, QString* error, QString* helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local reference server of the Tessaro API, with stand-ins for the outside services.\n"
                       "Durations take a unit: 500ms, 90s, 15m, 2h, 30d (plain numbers are seconds).\n"
                       "Demo account (unless --demo-account is empty): demo@tessaro.test / tessaro-demo"));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption listen("listen", "API listener (port 0: any free port).", "HOST:PORT", "127.0.0.1:8787");
    const QCommandLineOption db("db", "SQLite file, created and migrated at start.", "PATH", defaultDatabasePath());
    const QCommandLineOption servers("servers", "Server catalogue JSON file (default: a built-in demo list).", "FILE");
    const QCommandLineOption ipLookup("ip-lookup-listen", "IP lookup stand-in listener (/json).", "HOST:PORT",
                                      "127.0.0.1:8788");
    const QCommandLineOption noIpLookup("no-ip-lookup", "Do not start the IP lookup stand-in.");
    const QCommandLineOption speed("speed-test-listen",
                                   "Speed test and connectivity check stand-in (/__down, /__up, /generate_204).",
                                   "HOST:PORT", "127.0.0.1:8789");
    const QCommandLineOption noSpeed("no-speed-test", "Do not start the speed test stand-in.");
    const QCommandLineOption oauth(
        "oauth-listen", "OAuth and identity exchange stand-in (/oauth/authorize, /oauth/token, /identity/exchange).",
        "HOST:PORT", "127.0.0.1:8790");
    const QCommandLineOption noOauth("no-oauth", "Do not start the OAuth stand-in.");
    const QCommandLineOption clientId("oauth-client-id", "OAuth client id to accept (default: any).", "ID");
    const QCommandLineOption apiKey("identity-api-key", "Key the identity exchange expects as `key`.", "KEY",
                                    "devpanel-firebase-key");
    const QCommandLineOption hashCost("hash-cost", "Argon2id cost: min, interactive or moderate.", "COST",
                                      "interactive");
    const QCommandLineOption tokenLifetime("token-lifetime", "Session lifetime, extended on every use.", "DURATION",
                                           "30d");
    const QCommandLineOption blocked("blocked-domains", "Comma-separated e-mail domains refused at sign-up.", "LIST",
                                     "mailinator.com,blocked.test");
    const QCommandLineOption maxDevices("max-devices", "Devices per account.", "N", "5");
    const QCommandLineOption cooldown("resend-cooldown", "Wait between two verification codes or reset links.",
                                      "DURATION", "60s");
    const QCommandLineOption codeLifetime("code-lifetime", "Lifetime of a verification code.", "DURATION", "15m");
    const QCommandLineOption loginAttempts("login-attempts", "Failed sign-ins per address and caller before a pause.",
                                           "N", "5");
    const QCommandLineOption accountAttempts(
        "account-login-attempts", "Failed sign-ins per address from all callers before a pause.", "N", "100");
    const QCommandLineOption hashWorkers("hash-workers", "Threads that hash passwords.", "N", "2");
    const QCommandLineOption hashQueue(
        "hash-queue", "Password hashes (sign-in, sign-up, reset) waiting for a thread before 429 Busy.", "N", "32");
    const QCommandLineOption idleTimeout("idle-timeout", "Close connections silent for this long.", "DURATION", "30s");
    const QCommandLineOption maxConnections(
        "max-connections", "Connections each listener holds at once; more are answered 503.", "N", "200");
    const QCommandLineOption loginWindow("login-window", "Window of the failed sign-in count.", "DURATION", "15m");
    const QCommandLineOption publicUrl("public-url",
                                       "Address of the API listener in e-mailed links (default http://LISTEN).", "URL");
    const QCommandLineOption exitIf("exit-interface", "WireGuard device tunnels end on (needs root).", "NAME");
    const QCommandLineOption exitEndpoint(
        "exit-endpoint", "HOST:PORT clients reach the exit at (default: each server's hostname:51820).", "HOST:PORT");
    const QCommandLineOption pool("address-pool", "IPv4 network of tunnel addresses; its first host is the exit.",
                                  "CIDR", "10.66.0.0/16");
    const QCommandLineOption dns("dns", "DNS server written into tunnel configurations.", "ADDRESS", "1.1.1.1");
    const QCommandLineOption heartbeat("heartbeat-timeout", "Release a tunnel after this long without a heartbeat.",
                                       "DURATION", "180s");
    const QCommandLineOption sweep("sweep-interval", "How often silent tunnels are looked for.", "DURATION", "15s");
    const QCommandLineOption home("home-country", "Country the IP lookup reports for callers outside a tunnel.", "CODE",
                                  "PT");
    const QCommandLineOption demo("demo-account", "EMAIL:PASSWORD of a verified account made at start; empty for none.",
                                  "EMAIL:PASSWORD", "demo@tessaro.test:tessaro-demo");
    const QCommandLineOption tlsCert(
        "tls-cert", "PEM certificate (chain) of the API listener, which then speaks only HTTPS; needs --tls-key.",
        "PATH");
    const QCommandLineOption tlsKey("tls-key", "PEM private key (RSA or EC, unencrypted) of --tls-cert.", "PATH");
    const QCommandLineOption attest(
        "attestation", "Require sign-up attestation from the start: TURNSTILE, PLAY_INTEGRITY or APP_ATTEST.",
        "METHOD");
    QList<QCommandLineOption> all{help,        listen,    db,           servers,        ipLookup,
                                  noIpLookup,  speed,     noSpeed,      oauth,          noOauth,
                                  clientId,    apiKey,    hashCost,     tokenLifetime,  blocked,
                                  maxDevices,  cooldown,  codeLifetime, loginAttempts,  accountAttempts,
                                  hashWorkers, hashQueue, idleTimeout,  maxConnections, loginWindow,
                                  publicUrl,   exitIf,    exitEndpoint, pool,           dns,
                                  heartbeat,   sweep,     home,         demo,           attest,
                                  tlsCert,     tlsKey};
    for (QCommandLineOption& option : all) {
        if (!option.defaultValues().isEmpty() && !option.description().contains(u"default"))
            option.setDescription(option.description() + QStringLiteral(" Default: ")
                                  + option.defaultValues().join(u',') + u'.');
    }
    parser.addOptions(all);

    *helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(help))
        return std::nullopt;
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return std::nullopt;
    }

    PanelOptions o;
    qint64 idleMs = 0;
    const auto address = [&](const QCommandLineOption& option, ListenAddress* out) {
        const auto parsed = ListenAddress::parse(parser.value(option));
        if (!parsed)
            *error = QStringLiteral("--%1 needs HOST:PORT, got '%2'").arg(option.names().first(), parser.value(option));
        else
            *out = *parsed;
        return parsed.has_value();
    };
    const auto duration = [&](const QCommandLineOption& option, qint64* out) {
        const auto parsed = parseDuration(parser.value(option));
        if (!parsed || *parsed <= 0)
            *error =
                QStringLiteral("--%1 needs a duration, got '%2'").arg(option.names().first(), parser.value(option));
        else
            *out = *parsed;
        return parsed.has_value() && *parsed > 0;
    };
    const auto count = [&](const QCommandLineOption& option, int* out) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < 1 || value > 100000)
            *error = QStringLiteral("--%1 needs a whole number from 1, got '%2'")
                         .arg(option.names().first(), parser.value(option));
        else
            *out = value;
        return ok && value >= 1 && value <= 100000;
    };
    if (!address(listen, &o.api) || !address(ipLookup, &o.ipLookup) || !address(speed, &o.speedTest)
        || !address(oauth, &o.oauth))
        return std::nullopt;
    o.ipLookup.enabled = !parser.isSet(noIpLookup);
    o.speedTest.enabled = !parser.isSet(noSpeed);
    o.oauth.enabled = !parser.isSet(noOauth);
    if (!duration(tokenLifetime, &o.rules.tokenLifetimeMs) || !duration(cooldown, &o.rules.resendCooldownMs)
        || !duration(codeLifetime, &o.rules.codeLifetimeMs) || !duration(loginWindow, &o.rules.loginWindowMs)
        || !duration(heartbeat, &o.tunnel.heartbeatTimeoutMs) || !duration(sweep, &o.sweepIntervalMs)
        || !duration(idleTimeout, &idleMs))
        return std::nullopt;
    o.limits.idleTimeoutMs = int(std::min<qint64>(idleMs, 3'600'000));
    if (!count(maxDevices, &o.rules.maxDevices) || !count(loginAttempts, &o.rules.loginAttempts)
        || !count(accountAttempts, &o.rules.accountLoginAttempts) || !count(hashWorkers, &o.rules.hashWorkers)
        || !count(hashQueue, &o.rules.hashQueue) || !count(maxConnections, &o.limits.maxConnections))
        return std::nullopt;
    if (!Credentials::parseHashCost(parser.value(hashCost), &o.rules.hashCost)) {
        *error = QStringLiteral("--hash-cost is one of min, interactive, moderate");
        return std::nullopt;
    }
    for (const QString& domain : parser.value(blocked).split(u',', Qt::SkipEmptyParts))
        o.rules.blockedDomains.append(domain.trimmed().toLower());
    o.databasePath = parser.value(db);
    o.serversFile = parser.value(servers);
    o.oauthClientId = parser.value(clientId);
    o.identityApiKey = parser.value(apiKey);
    o.addressPool = parser.value(pool);
    o.tunnel.dns = parser.value(dns);
    o.homeCountry = parser.value(home).toUpper();
    o.attestation = parser.value(attest);
    o.exitInterface = parser.value(exitIf);
    if (parser.isSet(exitEndpoint)) {
        static const QRegularExpression endpointPattern(
            QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+):\d{1,5}$)"));
        if (!endpointPattern.match(parser.value(exitEndpoint)).hasMatch()) {
            *error = QStringLiteral("--exit-endpoint needs HOST:PORT");
            return std::nullopt;
        }
        o.tunnel.exitEndpoint = parser.value(exitEndpoint);
    }
    const QString demoAccount = parser.value(demo);
    if (!demoAccount.isEmpty()) {
        o.demoEmail = demoAccount.section(u':', 0, 0);
        o.demoPassword = demoAccount.section(u':', 1);
        if (!isEmailAddress(o.demoEmail) || o.demoPassword.size() < 8) {
            *error = QStringLiteral("--demo-account needs EMAIL:PASSWORD with a password of at least 8 characters");
            return std::nullopt;
        }
    }
    if (!o.attestation.isEmpty() && !QStringList{"TURNSTILE", "PLAY_INTEGRITY", "APP_ATTEST"}.contains(o.attestation)) {
        *error = QStringLiteral("--attestation is one of TURNSTILE, PLAY_INTEGRITY, APP_ATTEST");
        return std::nullopt;
    }
    o.tlsCertificate = parser.value(tlsCert);
    o.tlsKey = parser.value(tlsKey);
    if (o.tlsCertificate.isEmpty() != o.tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    o.rules.publicUrl = parser.value(publicUrl);
    return o;
}
