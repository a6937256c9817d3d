/*
 * Runs parseDaemonOptions on command lines built from table rows and checks what --allow-service
 * and --allow-service-refresh-ms do to the result. A row's values become option and value pairs,
 * parse() puts a program name in front and passes a fixed socket path, and the outcome is a
 * variant holding either the DaemonOptions or an error text. Accepted rows compare the fields
 * under tunnel, and refused rows require the error text. Each row parses a fresh command line, so
 * no row depends on another.
 */
#include "daemon_options.h"

#include <QTest>

// The controller's command line, as far as it opens holes in the blocking.
class TestDaemonOptions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot fills the
    // table, then the test slot runs once for each row. Renaming one without the other breaks the
    // pair.
    void allowedServices_data();
    void allowedServices();
    void serviceRefreshInterval_data();
    void serviceRefreshInterval();
};

namespace {

// The program name goes first because the parser takes a whole argument list, as a process
// receives it.
std::variant<DaemonOptions, QString> parse(const QStringList& options)
{
    return parseDaemonOptions(QStringList{QStringLiteral("tessaro-tunneld")} + options,
                              QStringLiteral("/run/tessaro/tunneld.sock"));
}

// get_if gives null when the variant holds options, so this can be called on either outcome and
// yields an empty string for a successful parse.
QString errorOf(const std::variant<DaemonOptions, QString>& parsed)
{
    const auto* error = std::get_if<QString>(&parsed);
    return error ? *error : QString();
}

} // namespace

void TestDaemonOptions::allowedServices_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected"); // host|port|literal, empty when refused
    // Returns its argument unchanged; it only marks the rows that must parse, since a bare empty
    // list in the second column stands for a refusal.
    const auto accepted = [](QStringList expected) { return expected; };
    QTest::newRow("none") << QStringList{} << accepted({});
    QTest::newRow("a name") << QStringList{"api.tessaro.app:443"} << accepted({"api.tessaro.app|443|"});
    QTest::newRow("IPv4 literal") << QStringList{"198.51.100.7:8443"} << accepted({"198.51.100.7|8443|198.51.100.7"});
    // The brackets only separate the address from the port: host and literal both come out without
    // them.
    QTest::newRow("IPv6 literal in brackets")
        << QStringList{"[2001:db8::7]:443"} << accepted({"2001:db8::7|443|2001:db8::7"});
    QTest::newRow("four, repeated option")
        << QStringList{"a.example:1", "b.example:2", "192.0.2.1:3", "[2001:db8::1]:65535"}
        << accepted({"a.example|1|", "b.example|2|", "192.0.2.1|3|192.0.2.1", "2001:db8::1|65535|2001:db8::1"});
    // One value more than the row above, each well formed by itself, so only the count can cause
    // the refusal. Four is the most accepted.
    QTest::newRow("five") << QStringList{"a.example:1", "b.example:2", "c.example:3", "d.example:4", "e.example:5"}
                          << QStringList{};
    QTest::newRow("no port") << QStringList{"api.tessaro.app"} << QStringList{};
    QTest::newRow("empty port") << QStringList{"api.tessaro.app:"} << QStringList{};
    QTest::newRow("port 0") << QStringList{"api.tessaro.app:0"} << QStringList{};
    // 65535 is accepted above and is the largest 16-bit port; 65536 would wrap to 0 if it were
    // narrowed without a range check.
    QTest::newRow("port too large") << QStringList{"api.tessaro.app:65536"} << QStringList{};
    QTest::newRow("signed port") << QStringList{"api.tessaro.app:+443"} << QStringList{};
    QTest::newRow("port range") << QStringList{"api.tessaro.app:1-65535"} << QStringList{};
    QTest::newRow("no host") << QStringList{":443"} << QStringList{};
    // Without brackets the text is ambiguous: 2001:db8::7:443 is also a complete IPv6 address,
    // with 443 as its last group.
    QTest::newRow("bare IPv6") << QStringList{"2001:db8::7:443"} << QStringList{};
    QTest::newRow("IPv4 in brackets") << QStringList{"[198.51.100.7]:443"} << QStringList{};
    QTest::newRow("a network") << QStringList{"198.51.100.0/24:443"} << QStringList{};
    QTest::newRow("unspecified IPv4") << QStringList{"0.0.0.0:443"} << QStringList{};
    QTest::newRow("unspecified IPv6") << QStringList{"[::]:443"} << QStringList{};
    QTest::newRow("broadcast") << QStringList{"255.255.255.255:443"} << QStringList{};
    QTest::newRow("multicast") << QStringList{"224.0.0.1:443"} << QStringList{};
    QTest::newRow("IPv6 zone") << QStringList{"[fe80::1%eth0]:443"} << QStringList{};
    // Some address parsers read 10.1 as 10.0.0.1. Here it must pass neither as a literal nor as a
    // name.
    QTest::newRow("short address form") << QStringList{"10.1:443"} << QStringList{};
    QTest::newRow("name with a space") << QStringList{"api tessaro.app:443"} << QStringList{};
    // The port is valid, so the refusal has to come from the characters of the host.
    QTest::newRow("name as a rule fragment") << QStringList{"x;accept:443"} << QStringList{};
    // A DNS label holds at most 63 bytes; this one has 64.
    QTest::newRow("label past 63") << QStringList{QString(64, QLatin1Char('a')) + ".example:443"} << QStringList{};
    QTest::newRow("a URL") << QStringList{"https://api.tessaro.app:443"} << QStringList{};
}

void TestDaemonOptions::allowedServices()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    QStringList arguments;
    // The option is repeated for every value: two values give --allow-service a.example:1
    // --allow-service b.example:2.
    for (const QString& value : values)
        arguments << QStringLiteral("--allow-service") << value;
    const auto parsed = parse(arguments);
    // An empty expected list means refusal only when values were given. The row "none" has both
    // lists empty and must parse, leaving no services.
    const bool refused = !values.isEmpty() && expected.isEmpty();
    if (refused) {
        QVERIFY(std::holds_alternative<QString>(parsed));
        // The error has to name the option, so a refusal for some unrelated reason does not pass.
        QVERIFY2(errorOf(parsed).contains(QStringLiteral("--allow-service")), qPrintable(errorOf(parsed)));
        return;
    }
    QVERIFY2(std::holds_alternative<DaemonOptions>(parsed), qPrintable(errorOf(parsed)));
    QStringList services;
    // Services are flattened to host|port|literal in the order they are stored, so the comparison
    // also fixes command-line order. A name has no literal and ends in a bare bar, as in
    // a.example|1|.
    for (const Endpoint& service : std::get<DaemonOptions>(parsed).tunnel.allowedServices)
        services << QStringLiteral("%1|%2|%3")
                        .arg(service.host)
                        .arg(service.port)
                        .arg(service.literal ? service.literal->toString() : QString());
    QCOMPARE(services, expected);
}

void TestDaemonOptions::serviceRefreshInterval_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expected"); // ms, 0 when refused
    // A null string means the option is left out, which must give the default of 300000 ms, or
    // five minutes.
    QTest::newRow("default") << QString() << qint64(300'000);
    QTest::newRow("short, for tests") << QStringLiteral("300") << qint64(300);
    // 24 * 60 * 60 * 1000 = 86400000 is the last accepted value; one millisecond more is refused
    // below.
    QTest::newRow("a day") << QStringLiteral("86400000") << qint64(86'400'000);
    QTest::newRow("too short") << QStringLiteral("99") << qint64(0);
    QTest::newRow("longer than a day") << QStringLiteral("86400001") << qint64(0);
    QTest::newRow("not a number") << QStringLiteral("5min") << qint64(0);
}

void TestDaemonOptions::serviceRefreshInterval()
{
    QFETCH(QString, value);
    QFETCH(qint64, expected);
    // isNull, not isEmpty, decides whether the option is passed at all, so an empty but non-null
    // value would still reach the parser.
    const auto parsed =
        parse(value.isNull() ? QStringList{} : QStringList{QStringLiteral("--allow-service-refresh-ms"), value});
    // Zero can mark a refusal because no accepted row expects an interval of zero.
    if (expected == 0) {
        QVERIFY(std::holds_alternative<QString>(parsed));
        return;
    }
    QVERIFY2(std::holds_alternative<DaemonOptions>(parsed), qPrintable(errorOf(parsed)));
    // count() is compared with plain milliseconds, so changing the unit of serviceRefresh would
    // fail here. The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(qint64(std::get<DaemonOptions>(parsed).tunnel.serviceRefresh.count()), expected);
}

QTEST_GUILESS_MAIN(TestDaemonOptions)
#include "tst_tunneld_daemon_options.moc"
