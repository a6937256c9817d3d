/*
 * Renders firewall policies of several shapes to nftables scripts and judges each script twice: by
 * searching its chains for text that must or must not be there, and by having nft parse it. A data
 * row carries a policy and two fragment lists; the test renders the policy once and uses the same
 * bytes for both checks. The text checks run first, so they still count on a machine where the nft
 * step has to be skipped. A further test puts the script that removes the table through the same
 * nft check.
 */
#include "leak_firewall_rules.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

Q_DECLARE_METATYPE(FirewallPolicy)

// The leak protection's nftables script for the shapes of configuration a tunnel can have,
// checked by nft itself in a private network namespace (nothing reaches the host's rules).
class TestLeakFirewallRules : public QObject {
    Q_OBJECT
private slots:
    void rulesetOfEachConfiguration_data();
    void rulesetOfEachConfiguration();
    void removalIsAcceptedWhetherOrNotTheTableExists();

private:
    // nft's verdict on a script in check mode; skips where nft or namespaces are missing.
    static void checkWithNft(const QByteArray& script, QString* error, bool* skipped);
};

namespace {

// The body of one chain of the script.
QString chain(const QString& script, const QString& name)
{
    // The tab, the brace and the line end are part of the search, so "output" matches only a
    // complete chain header and not a longer name that starts the same way.
    const qsizetype start = script.indexOf(QStringLiteral("\tchain %1 {\n").arg(name));
    if (start < 0)
        return {};
    // The cut starts at the header line and stops before the line end ahead of the closing brace.
    // The last rule is therefore the end of the returned text, which the endsWith check on the
    // forward chain relies on.
    return script.mid(start, script.indexOf(QStringLiteral("\n\t}\n"), start) - start);
}

// "chain: fragment" names the chain a fragment is looked for in.
bool holds(const QString& script, const QString& fragment)
{
    // Only the first colon followed by a space splits the fragment, so addresses such as fd77::1
    // stay whole. A chain that does not exist gives an empty text: a fragment expected to be
    // present then fails, and one expected to be absent passes.
    const qsizetype colon = fragment.indexOf(QStringLiteral(": "));
    return chain(script, fragment.left(colon)).contains(fragment.mid(colon + 2));
}

// Fields not set here keep the defaults of FirewallPolicy. The row with services fills in two of
// them afterwards.
FirewallPolicy policy(QStringList addresses, QStringList dns, bool allowLan)
{
    FirewallPolicy p;
    p.interfaceName = QStringLiteral("tessaro");
    // 51820 is 0xca6c, which the rows expect in the script padded to eight digits, as 0x0000ca6c.
    // Changing one means changing the other.
    p.fwMark = 51820;
    // The parse result is dereferenced without a test, so the address texts in the rows must be
    // valid networks.
    for (const auto& text : addresses)
        p.tunnelAddresses << *IpNetwork::parse(text);
    for (const auto& text : dns)
        p.dnsServers << QHostAddress(text);
    p.allowLan = allowLan;
    return p;
}

} // namespace

// The skip flag is set on each path, but the error is written only when the exit code is not zero,
// so callers pass in an empty string and look at the flag first.
void TestLeakFirewallRules::checkWithNft(const QByteArray& script, QString* error, bool* skipped)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // Given a list of folders, findExecutable searches those instead of PATH. An ordinary user's
    // PATH often lacks the sbin folders, while unshare is found through PATH.
    const QString nft =
        QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    *skipped = unshare.isEmpty() || nft.isEmpty();
    if (*skipped)
        return;
    QProcess process;
    // With -r the caller becomes root inside a new user namespace and with -n it gets a new
    // network namespace, so nft can run without real privileges. The -c option only checks the
    // script, and "-f -" reads it from standard input.
    process.start(unshare,
                  {QStringLiteral("-rn"), nft, QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-")});
    process.write(script);
    // nft reads until the end of its input, so without this it would wait until the timeout.
    process.closeWriteChannel();
    process.waitForFinished(20000);
    const QByteArray err = process.readAllStandardError();
    // unshare puts its own name before its messages, which tells a refused namespace from a script
    // that nft rejects. This has to come before the exit code check, because both cases end with a
    // nonzero code.
    if (err.startsWith("unshare:")) {
        *skipped = true; // no user namespaces here
        return;
    }
    if (process.exitCode() != 0)
        *error = QString::fromUtf8(err);
}

void TestLeakFirewallRules::rulesetOfEachConfiguration_data()
{
    QTest::addColumn<FirewallPolicy>("policy");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // The output chain drops by default, so each accept fragment in the rows is an exception that
    // traffic depends on.
    const QString dropPolicy = QStringLiteral("output: type filter hook output priority 0; policy drop;");
    const QString transport = QStringLiteral("output: meta mark 0x0000ca6c accept");
    const QString dnsReject = QStringLiteral("output: udp dport 53 reject with icmpx type port-unreachable");
    const QString tcpReset = QStringLiteral("output: tcp dport 53 reject with tcp reset");
    // The two LAN rules carry no chain prefix, so a row can add "output: " and list them as
    // present or as absent.
    const QString lan4 =
        QStringLiteral("ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/24, "
                       "239.255.255.250, 255.255.255.255 } accept");
    const QString lan6 = QStringLiteral("ip6 daddr { fe80::/10, fc00::/7, ff02::/16 } accept");

    // With one address family the tunnel rule is limited to IPv4, so the unrestricted accept must
    // be missing. Rules start after two tabs; the absent fragments with leading tabs would match a
    // DHCP rule that begins at the source port, that is, one not tied to a destination address.
    QTest::newRow("IPv4 only, one resolver")
        << policy({"10.77.0.2/32"}, {"10.77.0.1"}, false)
        << QStringList{dropPolicy,
                       QStringLiteral("output: oifname \"lo\" accept"),
                       transport,
                       QStringLiteral("output: oifname \"tessaro\" ip daddr { 10.77.0.1 } udp dport 53 accept"),
                       QStringLiteral("output: oifname \"tessaro\" ip daddr { 10.77.0.1 } tcp dport 53 accept"),
                       dnsReject,
                       tcpReset,
                       QStringLiteral("output: oifname \"tessaro\" meta nfproto ipv4 accept"),
                       QStringLiteral("output: ip daddr 255.255.255.255 udp sport 68 udp dport 67 accept"),
                       QStringLiteral("output: ip6 daddr ff02::1:2 udp sport 546 udp dport 547 accept"),
                       QStringLiteral("output: nd-neighbor-solicit"),
                       QStringLiteral(
                           "prerouting: iifname != \"tessaro\" ip daddr 10.77.0.2 fib saddr type != local drop")}
        << QStringList{QStringLiteral("output: oifname \"tessaro\" accept"), QStringLiteral("output: ") + lan4,
                       QStringLiteral("output: \t\tudp sport 68"), QStringLiteral("output: \t\tudp sport 546")};
    // With both families the tunnel rule loses its IPv4 limit, and the resolvers are split by
    // family into ip and ip6 rules.
    QTest::newRow("dual stack, resolvers of both families")
        << policy({"10.77.0.2/32", "fd77::2/128"}, {"10.77.0.1", "fd77::1"}, false)
        << QStringList{QStringLiteral("output: oifname \"tessaro\" accept"),
                       QStringLiteral("output: oifname \"tessaro\" ip6 daddr { fd77::1 } udp dport 53 accept"),
                       QStringLiteral(
                           "prerouting: iifname != \"tessaro\" ip6 daddr fd77::2 fib saddr type != local drop")}
        << QStringList{QStringLiteral("output: meta nfproto ipv4 accept")};
    // The absent fragment is the bare address, so it catches the resolver in whatever rule of the
    // output chain it might turn up.
    QTest::newRow("IPv6 resolver without an IPv6 address is not reachable")
        << policy({"10.77.0.2/32"}, {"10.77.0.1", "fd77::1"}, false)
        << QStringList{QStringLiteral("output: ip daddr { 10.77.0.1 } udp dport 53 accept")}
        << QStringList{QStringLiteral("output: fd77::1")};
    // Without a resolver list the port 53 rule names no destination, but it still holds the tunnel
    // interface and its address family.
    QTest::newRow("no resolvers: DNS only through the tunnel")
        << policy({"10.77.0.2/32"}, {}, false)
        << QStringList{QStringLiteral("output: oifname \"tessaro\" meta nfproto ipv4 udp dport 53 accept"), dnsReject}
        << QStringList{QStringLiteral("output: ip daddr { 10.77.0.1 }")};
    // Allowing the LAN opens only the family the tunnel has an address for, so the IPv6 ranges
    // stay out here.
    QTest::newRow("local networks allowed, IPv4 only")
        << policy({"10.77.0.2/32"}, {"10.77.0.1"}, true) << QStringList{QStringLiteral("output: ") + lan4, dnsReject}
        << QStringList{QStringLiteral("output: ") + lan6};
    {
        // Reachable on their TCP port whatever else is blocked, IPv6 too without an IPv6
        // tunnel address, and on port 53 ahead of the rules that turn it away.
        FirewallPolicy withServices = policy({"10.77.0.2/32"}, {"10.77.0.1"}, false);
        withServices.services = {{QHostAddress(QStringLiteral("198.51.100.7")), 443},
                                 {QHostAddress(QStringLiteral("2001:db8::7")), 8443},
                                 {QHostAddress(QStringLiteral("198.51.100.8")), 53}};
        withServices.lookupMark = serviceLookupMark;
        // The port 53 fragment runs across the line end into the next rule. That pins the order:
        // the last service rule stands directly before a rule on an outgoing interface.
        QTest::newRow("allowed services, and the controller's own lookup mark")
            << withServices
            << QStringList{transport, QStringLiteral("output: meta mark 0x7e55a9e1 accept"),
                           QStringLiteral("output: ip daddr 198.51.100.7 tcp dport 443 accept"),
                           QStringLiteral("output: ip6 daddr 2001:db8::7 tcp dport 8443 accept"),
                           QStringLiteral("output: ip daddr 198.51.100.8 tcp dport 53 accept\n\t\toifname")}
            << QStringList{QStringLiteral("output: 198.51.100.7 udp"), QStringLiteral("output: 198.51.100.7 accept")};
    }
    QTest::newRow("without a lookup mark no other mark is let out")
        << policy({"10.77.0.2/32"}, {"10.77.0.1"}, false) << QStringList{transport}
        << QStringList{QStringLiteral("output: 0x7e55a9e1"), QStringLiteral("output: tcp dport 443")};
    QTest::newRow("local networks allowed, dual stack")
        << policy({"10.77.0.2/32", "fd77::2/128"}, {"10.77.0.1"}, true)
        << QStringList{QStringLiteral("output: ") + lan4, QStringLiteral("output: ") + lan6} << QStringList{};
}

void TestLeakFirewallRules::rulesetOfEachConfiguration()
{
    QFETCH(FirewallPolicy, policy);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QByteArray script = firewallRuleset(policy);
    const QString text = QString::fromUtf8(script);
    // The table is replaced in the same transaction that defines it.
    QVERIFY(text.startsWith(QStringLiteral("add table inet tessaro\ndelete table inet tessaro\ntable inet tessaro {")));
    // Forwarding keeps local networks and otherwise goes only by the tunnel.
    const QString forward = chain(text, QStringLiteral("forward"));
    // The chain accepts by default, so it is the closing drop, checked next, that stops forwarded
    // traffic no earlier rule let through.
    QVERIFY(forward.contains(QStringLiteral("type filter hook forward priority 0; policy accept;")));
    QVERIFY(forward.endsWith(QStringLiteral("\t\tdrop")));
    // Port 53 is turned away before any rule that lets the tunnel or the LAN through.
    const QString output = chain(text, QStringLiteral("output"));
    const qsizetype reject = output.indexOf(QStringLiteral("tcp dport 53 reject"));
    // A missing rule gives -1, and 0 cannot occur because the chain text begins with its header.
    QVERIFY(reject > 0);
    for (const auto& later : {QStringLiteral("oifname \"tessaro\" accept"), QStringLiteral("meta nfproto ipv4 accept"),
                              QStringLiteral("ip daddr { 10.0.0.0/8"), QStringLiteral("ip6 daddr { fe80")}) {
        // Not each policy has all of these rules, so a missing one passes. With a single address
        // family, for example, the plain tunnel accept is not there.
        QVERIFY(output.indexOf(later) < 0 || output.indexOf(later) > reject);
    }
    for (const auto& fragment : present)
        QVERIFY2(holds(text, fragment), qPrintable(fragment + QStringLiteral(" missing in\n") + text));
    for (const auto& fragment : absent)
        QVERIFY2(!holds(text, fragment), qPrintable(fragment + QStringLiteral(" unexpected in\n") + text));

    QString error;
    bool skipped = false;
    checkWithNft(script, &error, &skipped);
    if (skipped)
        QSKIP("nft or user namespaces are not available to check the script");
    QVERIFY2(error.isEmpty(), qPrintable(error + text));
}

void TestLeakFirewallRules::removalIsAcceptedWhetherOrNotTheTableExists()
{
    // Deleting a table that does not exist is an error in nft, while adding one that exists
    // changes nothing. Adding first makes the delete work in both situations.
    QCOMPARE(firewallRemoval(), QByteArray("add table inet tessaro\ndelete table inet tessaro\n"));
    QString error;
    bool skipped = false;
    checkWithNft(firewallRemoval(), &error, &skipped);
    if (skipped)
        QSKIP("nft or user namespaces are not available to check the script");
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestLeakFirewallRules)
#include "tst_tunneld_leak_firewall_rules.moc"
