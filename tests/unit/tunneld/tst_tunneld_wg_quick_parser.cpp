/*
 * Feeds whole configuration texts to parseWgQuickConfig and checks which of its two results comes
 * back, a WgQuickConfig or a WgQuickParseError. Accepted texts are checked by counts in one table
 * and value by value in a separate test; refused ones by a fragment of the error message. Most
 * texts come from config(), which wraps the lines under test in an otherwise valid interface and
 * peer, so a refusal can be blamed on those lines. The tests share nothing but the constant keys
 * and can run in any order.
 */
#include "wg_quick_parser.h"

#include <QTest>

namespace {

// Base64 of 32 bytes takes 44 characters, the last one a padding sign. The full configuration test
// encodes parsed keys again and compares the text, so these must be in standard form.
const QString keyA = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
const QString keyB = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
const QString keyC = QStringLiteral("TrMvSoP4jYQlY6RIzBgbssQqY3vxI2Pi+y71lOWWXX0=");

// Extra lines land inside their own section, and an empty argument leaves a blank line. The arg()
// call with several strings replaces the markers in one pass, so a percent sign in an extra line
// is not expanded again. The text ends with a line break, so callers can append further sections.
QByteArray config(const QString& interfaceExtra, const QString& peerExtra = {})
{
    return QStringLiteral("[Interface]\nPrivateKey = %1\n%2\n[Peer]\nPublicKey = %3\n%4\n")
        .arg(keyA, interfaceExtra, keyB, peerExtra)
        .toUtf8();
}

} // namespace

class TestWgQuickParser : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first, then runs the slot of the same name once per
    // row.
    void readsRealWorldShapes_data();
    void readsRealWorldShapes();
    void refusesHostileAndMalformedTexts_data();
    void refusesHostileAndMalformedTexts();
    void recordsHooksWithoutKeepingTheirCommands();
    void readsEveryValueOfAFullConfiguration();
    void errorsNeverEchoValues();
};

void TestWgQuickParser::readsRealWorldShapes_data()
{
    // Names and types here must match the QFETCH calls, and rows must stream their values in this
    // order.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("dnsServers");
    QTest::addColumn<QStringList>("searchDomains");

    // A comma separates values in one line: the DNS line counts as two servers, while both allowed
    // networks belong to the single peer.
    QTest::newRow("provider shape") << config(
        QStringLiteral("Address = 10.8.0.2/32\nDNS = 1.1.1.1, 1.0.0.1"),
        QStringLiteral("AllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = vpn.example.com:51820\nPersistentKeepalive = 25"))
                                    << 1 << 1 << 2 << QStringList{};
    // No spaces around the equals sign, two addresses of different families in one line, and a
    // bracketed IPv6 endpoint whose port follows the bracket.
    QTest::newRow("several peers, ipv6")
        << QStringLiteral("[Interface]\nPrivateKey=%1\nAddress = fd00::2/64, 10.0.0.2/24\n"
                          "[Peer]\nPublicKey=%2\nAllowedIPs=fd00::/64\nEndpoint=[2001:db8::1]:51820\n"
                          "[Peer]\nPublicKey=%3\nAllowedIPs=10.0.0.0/24\nEndpoint=192.0.2.1:443\n")
               .arg(keyA, keyB, keyC)
               .toUtf8()
        << 2 << 2 << 0 << QStringList{};
    QTest::newRow("dns search domains") << config(QStringLiteral("DNS = 10.0.0.1, corp.example, lab.example.org.")) << 1
                                        << 0 << 1 << QStringList{"corp.example", "lab.example.org."};
    // Comments also follow a section header and a key, so they must be cut off before the value is
    // read. The line of three spaces counts as blank.
    QTest::newRow("table off, comments, blank lines, CRLF")
        << QStringLiteral("# exported\r\n\r\n[Interface] # local side\r\nPrivateKey = %1 # secret\r\n"
                          "Table = off\r\n\r\n   \r\n[Peer]\r\nPublicKey = %2\r\nAllowedIPs = 10.1.0.0/16 # lan\r\n")
               .arg(keyA, keyB)
               .toUtf8()
        << 1 << 0 << 0 << QStringList{};
    QTest::newRow("key names in odd case")
        << QStringLiteral("[interface]\nprivatekey = %1\nADDRESS = 10.0.0.2/32\nlistenPORT = 51000\nMtu = 1380\n"
                          "[PEER]\npublickey = %2\nallowedips = 0.0.0.0/0\nENDPOINT = 198.51.100.7:51820\n")
               .arg(keyA, keyB)
               .toUtf8()
        << 1 << 1 << 0 << QStringList{};
    // Address lines add up, 1 + 1 = 2, whereas a second PrivateKey line is refused in the other
    // table.
    QTest::newRow("repeated address lines")
        << config(QStringLiteral("Address = 10.0.0.2/32\nAddress = fd00::2/128")) << 1 << 2 << 0 << QStringList{};
    QTest::newRow("peer without endpoint or allowed ips") << config(QString()) << 1 << 0 << 0 << QStringList{};
    QTest::newRow("interface only") << QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(keyA).toUtf8() << 0 << 0
                                    << 0 << QStringList{};
}

void TestWgQuickParser::readsRealWorldShapes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, peers);
    QFETCH(int, addresses);
    QFETCH(int, dnsServers);
    QFETCH(QStringList, searchDomains);

    const auto result = parseWgQuickConfig(text);
    // get_if gives null when the variant holds the configuration. QFAIL leaves the function, so
    // the std::get below is reached only with a parsed result.
    if (const auto* error = std::get_if<WgQuickParseError>(&result))
        QFAIL(qPrintable(error->message));
    const auto& parsed = std::get<WgQuickConfig>(result);
    QCOMPARE(parsed.peers.size(), peers);
    QCOMPARE(parsed.interface.addresses.size(), addresses);
    QCOMPARE(parsed.interface.dnsServers.size(), dnsServers);
    QCOMPARE(parsed.interface.dnsSearchDomains, searchDomains);
    // No row contains a hook, so an entry here would mean that an ordinary key was taken for one.
    QVERIFY(parsed.ignoredHooks.isEmpty());
}

void TestWgQuickParser::refusesHostileAndMalformedTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("errorContains");

    // The last fragment holds a backslash and the letter n, not a line break, so it stays part of
    // the value it is appended to.
    const QString injections[] = {QStringLiteral("; touch /tmp/x"), QStringLiteral("$(reboot)"),
                                  QStringLiteral("`id`"),           QStringLiteral("| sh"),
                                  QStringLiteral("&& rm -rf /"),    QStringLiteral("\\nPostUp=x")};
    // Six fragments in ten keys give 60 rows. Each fragment follows a value that starts out
    // plausible, such as 1420 for MTU, so reading just the leading part would wrongly accept it.
    // The expected text is the key name: the error must say which key was wrong.
    for (const auto& bad : injections) {
        QTest::addRow("address %s", qPrintable(bad))
            << config(QStringLiteral("Address = 10.0.0.2/32%1").arg(bad)) << "Address";
        QTest::addRow("dns %s", qPrintable(bad)) << config(QStringLiteral("DNS = 1.1.1.1, x%1").arg(bad)) << "DNS";
        QTest::addRow("mtu %s", qPrintable(bad)) << config(QStringLiteral("MTU = 1420%1").arg(bad)) << "MTU";
        QTest::addRow("table %s", qPrintable(bad)) << config(QStringLiteral("Table = 100%1").arg(bad)) << "Table";
        QTest::addRow("listen port %s", qPrintable(bad))
            << config(QStringLiteral("ListenPort = 1%1").arg(bad)) << "ListenPort";
        QTest::addRow("fwmark %s", qPrintable(bad)) << config(QStringLiteral("FwMark = 0x10%1").arg(bad)) << "FwMark";
        // The fragment sits before the colon, so the port stays valid and the host part has to be
        // refused.
        QTest::addRow("endpoint %s", qPrintable(bad))
            << config({}, QStringLiteral("Endpoint = host%1:51820").arg(bad)) << "Endpoint";
        QTest::addRow("allowed ips %s", qPrintable(bad))
            << config({}, QStringLiteral("AllowedIPs = 10.0.0.0/8%1").arg(bad)) << "AllowedIPs";
        QTest::addRow("keepalive %s", qPrintable(bad))
            << config({}, QStringLiteral("PersistentKeepalive = 25%1").arg(bad)) << "PersistentKeepalive";
        QTest::addRow("saveconfig %s", qPrintable(bad))
            << config(QStringLiteral("SaveConfig = true%1").arg(bad)) << "SaveConfig";
    }
    // Base64 of 31, 32 and 33 bytes is 44 characters in each case. The text length cannot tell
    // them apart; the decoded size has to be checked.
    QTest::newRow("key of 31 bytes") << config(
        {}, QStringLiteral("PresharedKey = %1").arg(QString::fromLatin1(QByteArray(31, 'k').toBase64())))
                                     << "PresharedKey";
    // Written out in full because config() already supplies a valid PrivateKey, and a second one
    // is refused for being repeated.
    QTest::newRow("key of 33 bytes") << QStringLiteral("[Interface]\nPrivateKey = %1\n")
                                            .arg(QString::fromLatin1(QByteArray(33, 'k').toBase64()))
                                            .toUtf8()
                                     << "PrivateKey";
    // The remaining 43 characters still carry the whole 32 bytes, so the missing padding alone is
    // the reason to refuse.
    QTest::newRow("key without padding") << config({}, QStringLiteral("PresharedKey = %1").arg(keyC.chopped(1)))
                                         << "PresharedKey";
    // The length stays at 44; the asterisk is outside the base64 alphabet.
    QTest::newRow("key with bad letters")
        << config({}, QStringLiteral("PresharedKey = %1").arg(QString(keyC).replace(0, 1, QLatin1Char('*'))))
        << "PresharedKey";
    // 70 * 1024 = 71680 letters in a comment: ignored content counts towards the size too. This
    // line is also longer than the one refused in the next row, so expecting "larger" fixes that
    // the total size is checked before line lengths.
    QTest::newRow("oversized text") << config(QStringLiteral("# %1").arg(QString(70 * 1024, QLatin1Char('a'))))
                                    << "larger";
    QTest::newRow("oversized line") << config(QStringLiteral("DNS = %1").arg(QString(5000, QLatin1Char('a'))))
                                    << "too long";
    QTest::newRow("unknown interface key") << config(QStringLiteral("Foo = bar")) << "unknown key 'Foo'";
    QTest::newRow("unknown peer key") << config({}, QStringLiteral("Script = /bin/sh")) << "unknown key 'Script'";
    // The same key is recorded as an ignored hook in the interface section; in a peer section it
    // is an error.
    QTest::newRow("hook in peer section")
        << config({}, QStringLiteral("PostUp = touch /tmp/x")) << "unknown key 'PostUp'";
    QTest::newRow("unknown section") << (config({}) + "[Exec]\nRun = x\n") << "unknown section";
    QTest::newRow("no private key") << QByteArray("[Interface]\nAddress = 10.0.0.2/32\n") << "no PrivateKey";
    QTest::newRow("no interface") << QStringLiteral("[Peer]\nPublicKey = %1\n").arg(keyB).toUtf8() << "no [Interface]";
    QTest::newRow("peer without key")
        << QStringLiteral("[Interface]\nPrivateKey = %1\n[Peer]\nAllowedIPs = 10.0.0.0/8\n").arg(keyA).toUtf8()
        << "no PublicKey";
    // config() already contains a peer with keyB, so this adds the same peer again.
    QTest::newRow("duplicate peers") << (config({}) + QStringLiteral("[Peer]\nPublicKey = %1\n").arg(keyB).toUtf8())
                                     << "same PublicKey";
    // A different key is used, and the error must still be about the repeated section.
    QTest::newRow("second interface") << (config({})
                                          + QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(keyC).toUtf8())
                                      << "second [Interface]";
    QTest::newRow("private key twice") << config(QStringLiteral("PrivateKey = %1").arg(keyC)) << "given twice";
    QTest::newRow("key outside section") << QByteArray("PrivateKey = x\n") << "outside of a section";
    QTest::newRow("line without equals") << config(QStringLiteral("Address")) << "Key = Value";
    // One past the limit in both families: an IPv4 prefix ends at 32, an IPv6 prefix at 128.
    QTest::newRow("prefix too long") << config(QStringLiteral("Address = 10.0.0.2/33")) << "Address";
    QTest::newRow("v6 prefix too long") << config({}, QStringLiteral("AllowedIPs = ::/129")) << "AllowedIPs";
    QTest::newRow("short ipv4 form") << config(QStringLiteral("Address = 10.1/32")) << "Address";
    QTest::newRow("octet over 255") << config(QStringLiteral("Address = 10.0.0.256")) << "Address";
    QTest::newRow("ipv6 zone") << config(QStringLiteral("Address = fe80::1%eth0/64")) << "Address";
    // Linux reserves 253, 254 and 255 for its default, main and local routing tables. The firewall
    // mark is held to the same rule, in decimal or hex: 0xfe is 15 * 16 + 14 = 254.
    QTest::newRow("table main by number") << config(QStringLiteral("Table = 254")) << "kernel's own";
    QTest::newRow("table local") << config(QStringLiteral("Table = 255")) << "kernel's own";
    QTest::newRow("fwmark of the default table") << config(QStringLiteral("FwMark = 253")) << "kernel's own";
    QTest::newRow("fwmark of main in hex") << config(QStringLiteral("FwMark = 0xfe")) << "kernel's own";
    // IPv6 needs an MTU of at least 1280. The error must name that number, which sets this apart
    // from the general lower limit tested with 100.
    QTest::newRow("mtu too small for ipv6")
        << config(QStringLiteral("Address = 10.0.0.2/32, fd00::2/128\nMTU = 1200")) << "1280";
    QTest::newRow("port zero") << config({}, QStringLiteral("Endpoint = 192.0.2.1:0")) << "Endpoint";
    QTest::newRow("port too big") << config({}, QStringLiteral("Endpoint = 192.0.2.1:65536")) << "Endpoint";
    QTest::newRow("endpoint without port") << config({}, QStringLiteral("Endpoint = 192.0.2.1")) << "Endpoint";
    // Without brackets nothing shows where the address ends and the port begins.
    QTest::newRow("bare ipv6 endpoint") << config({}, QStringLiteral("Endpoint = 2001:db8::1:51820")) << "Endpoint";
    // A host of digits and dots that is not a full address must not pass as a name, since
    // resolvers may read 10.1 as 10.0.0.1.
    QTest::newRow("numeric hostname") << config({}, QStringLiteral("Endpoint = 10.1:51820")) << "Endpoint";
    QTest::newRow("mtu too small") << config(QStringLiteral("MTU = 100")) << "MTU";
    QTest::newRow("listen port too big") << config(QStringLiteral("ListenPort = 70000")) << "ListenPort";
    QTest::newRow("table name") << config(QStringLiteral("Table = vpn")) << "Table";
    QTest::newRow("table zero") << config(QStringLiteral("Table = 0")) << "Table";
    // This is 2 to the power of 32, one more than a 32-bit mark can hold.
    QTest::newRow("fwmark too big") << config(QStringLiteral("FwMark = 0x100000000")) << "FwMark";
    // The explicit length is needed: without it the array would end at the leading NUL and add
    // nothing.
    QTest::newRow("nul byte") << (config({}) + QByteArray("\0x", 2)) << "NUL";
    // The bytes 0xff and 0xfe never occur in UTF-8. They stand in a comment, so the encoding is
    // checked there as well.
    QTest::newRow("invalid utf-8") << (config({}) + QByteArray("# \xff\xfe\n")) << "UTF-8";
    QString manyPeers = QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(keyA);
    // The inclusive bound gives maxPeers + 1 peers. Each key is 31 bytes of i % 128 and one byte
    // of i / 128, so for i = 130 it is 31 bytes of 2 and a final 1. Keys that repeated would
    // trigger the duplicate error instead.
    for (int i = 0; i <= WgQuickLimits::maxPeers; ++i)
        manyPeers += QStringLiteral("[Peer]\nPublicKey = %1\n")
                         .arg(QString::fromLatin1(QByteArray(31, char(i % 128)).append(char(i / 128)).toBase64()));
    QTest::newRow("too many peers") << manyPeers.toUtf8() << "more than";
}

void TestWgQuickParser::refusesHostileAndMalformedTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, errorContains);
    const auto result = parseWgQuickConfig(text);
    const auto* error = std::get_if<WgQuickParseError>(&result);
    // A failed check returns here, so the next line never dereferences null.
    QVERIFY2(error, "a hostile or malformed text was accepted");
    QVERIFY2(error->message.contains(errorContains), qPrintable(error->message));
}

void TestWgQuickParser::recordsHooksWithoutKeepingTheirCommands()
{
    const auto result = parseWgQuickConfig(config(QStringLiteral(
        "PreUp = touch /tmp/pwned\npostup = iptables -F; curl x | sh\nPreDown = x\nPostDown = $(y)\nPostUp = again")));
    const auto* parsed = std::get_if<WgQuickConfig>(&result);
    QVERIFY(parsed);
    // Names come back in their standard spelling, in order of first appearance and once each:
    // "postup" becomes PostUp and the later PostUp adds nothing. An entry with any command text
    // would fail the comparison.
    QCOMPARE(parsed->ignoredHooks, (QStringList{"PreUp", "PostUp", "PreDown", "PostDown"}));
}

void TestWgQuickParser::readsEveryValueOfAFullConfiguration()
{
    const auto result = parseWgQuickConfig(
        QStringLiteral(
            "[Interface]\nPrivateKey = %1\nListenPort = 51000\nFwMark = 0x20\nAddress = 10.0.0.7/24\nDNS = 9.9.9.9\n"
            "MTU = 1380\nTable = 1234\nSaveConfig = true\n"
            "[Peer]\nPublicKey = %2\nPresharedKey = %3\nAllowedIPs = 10.0.0.7/24, 10.0.0.0/24, fd00::1/64\n"
            "Endpoint = [2001:db8::1]:443\nPersistentKeepalive = off\n")
            .arg(keyA, keyB, keyC)
            .toUtf8());
    const auto* parsed = std::get_if<WgQuickConfig>(&result);
    QVERIFY(parsed);
    const auto& iface = parsed->interface;
    QCOMPARE(iface.privateKey->toBase64(), keyA.toLatin1());
    QCOMPARE(iface.listenPort, quint16(51000));
    QCOMPARE(iface.fwMark, quint32(0x20));
    QCOMPARE(iface.addresses.first().toString(), QStringLiteral("10.0.0.7/24")); // kept as given
    QCOMPARE(iface.mtu, 1380);
    // Compared as int so that a mismatch prints numbers; a numeric table sets both the kind and
    // the number.
    QCOMPARE(int(iface.table.kind), int(RouteTable::Kind::Number));
    QCOMPARE(iface.table.number, 1234u);
    QVERIFY(iface.saveConfig);
    const auto& peer = parsed->peers.first();
    QCOMPARE(peer.presharedKey->toBase64(), keyC.toLatin1());
    // Allowed networks are canonical and without duplicates.
    QCOMPARE(peer.allowedIps.size(), 2);
    QCOMPARE(peer.allowedIps.at(0).toString(), QStringLiteral("10.0.0.0/24"));
    QCOMPARE(peer.allowedIps.at(1).toString(), QStringLiteral("fd00::/64"));
    // The brackets belong to the notation and are not part of the host.
    QCOMPARE(peer.endpoint->host, QStringLiteral("2001:db8::1"));
    QCOMPARE(peer.endpoint->port, quint16(443));
    QVERIFY(peer.endpoint->literal);
    // "off" reads as zero rather than as a missing value or an error.
    QCOMPARE(peer.persistentKeepalive, 0);
}

void TestWgQuickParser::errorsNeverEchoValues()
{
    // Errors are logged and sent to clients: no key material or other values in them.
    const QString secretish = QStringLiteral("c2YphyL7BQBqlXQfCBWoAVZcrURzvL9rm5NkoZPjqk");
    // The string appears as a key's value, as a key name and in a list. The second case limits the
    // unknown key message, which does quote a plain name such as Foo.
    const QByteArray texts[] = {
        QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(secretish).toUtf8(),
        config(QStringLiteral("%1 = 1").arg(secretish + QStringLiteral("$;"))),
        config(QStringLiteral("DNS = %1!").arg(secretish)),
    };
    for (const auto& text : texts) {
        const auto result = parseWgQuickConfig(text);
        const auto* error = std::get_if<WgQuickParseError>(&result);
        // Each text must be refused, otherwise there would be no message to examine.
        QVERIFY(error);
        QVERIFY2(!error->message.contains(secretish), qPrintable(error->message));
    }
}

QTEST_GUILESS_MAIN(TestWgQuickParser)
#include "tst_tunneld_wg_quick_parser.moc"
