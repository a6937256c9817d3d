/*
 * Checks the text exchanged with a WireGuard device in both directions. For writing, settings()
 * builds one fixed device that is turned into the control socket's set request and into a setconf
 * file, and both are compared with literal text. For reading, table rows feed an answer to
 * parseUapiGet or parseWgDump, which must give the newest handshake and the received total, or no
 * value if the answer is broken. The two writing tests depend on the exact values in settings(),
 * so a change there must be carried into both.
 */
#include "device_settings.h"

#include <QTest>

namespace {

// 64 equal hex digits make a 32-byte key, so 'a' gives 32 bytes of 0xaa. The result is
// dereferenced unchecked, so fill must be a hex digit.
WgKey key(char fill)
{
    return *WgKey::fromHex(QByteArray(64, fill));
}

// The two peers are opposites, so each optional part is written once and left out once: the first
// has a preshared key, two networks and an endpoint, the second has none of them but a keepalive
// of 25.
DeviceSettings settings()
{
    // The order of the initializers matters: the expected texts show 51000 as the listen port and
    // 51820 as the fwmark.
    DeviceSettings s{key('a'), quint16(51000), 51820, {}};
    s.peers << DevicePeer{key('b'),
                          key('c'),
                          {*IpNetwork::parse("10.0.0.0/24"), *IpNetwork::parse("::/0")},
                          QHostAddress(QStringLiteral("2001:db8::1")),
                          443,
                          0};
    s.peers << DevicePeer{key('d'), std::nullopt, {}, std::nullopt, 0, 25};
    return s;
}

} // namespace

class TestDeviceText : public QObject {
    Q_OBJECT
private slots:
    void writesTheControlSocketText();
    void writesTheSetconfText();
    void readsDeviceAnswers_data();
    void readsDeviceAnswers();
};

void TestDeviceText::writesTheControlSocketText()
{
    const QByteArray a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd');
    // The whole request is compared, so line order counts. replace_allowed_ips comes before the
    // allowed_ip lines because it clears the list they fill; for the second peer it stands alone
    // and leaves that list empty. The blank line at the end closes the request.
    QCOMPARE(
        uapiSetText(settings()),
        "set=1\nprivate_key=" + a
            + "\nlisten_port=51000\nfwmark=51820\nreplace_peers=true\n"
              "public_key="
            + b + "\npreshared_key=" + c
            + "\nendpoint=[2001:db8::1]:443\n"
              "persistent_keepalive_interval=0\nreplace_allowed_ips=true\nallowed_ip=10.0.0.0/24\nallowed_ip=::/0\n"
              "public_key="
            + d + "\npersistent_keepalive_interval=25\nreplace_allowed_ips=true\n\n");
    // There is no replace_peers line here: with it, changing one peer's keepalive would drop all
    // the others.
    QCOMPARE(uapiKeepaliveText(key('b'), 25), "set=1\npublic_key=" + b + "\npersistent_keepalive_interval=25\n\n");
}

void TestDeviceText::writesTheSetconfText()
{
    const QByteArray text = wgSetconfText(settings());
    // Keys are base64 in this format, while the control socket takes the same keys as hex.
    QVERIFY(
        text.startsWith("[Interface]\nPrivateKey = " + key('a').toBase64() + "\nListenPort = 51000\nFwMark = 51820\n"));
    // The brackets keep the colons of the IPv6 address apart from the port.
    QVERIFY(text.contains("\n[Peer]\nPublicKey = " + key('b').toBase64() + "\nPresharedKey = " + key('c').toBase64()
                          + "\nEndpoint = [2001:db8::1]:443\nAllowedIPs = 10.0.0.0/24, ::/0\n"));
    // PersistentKeepalive must follow PublicKey directly, which shows that an absent preshared
    // key, endpoint and network list produce no lines.
    QVERIFY(text.endsWith("[Peer]\nPublicKey = " + key('d').toBase64() + "\nPersistentKeepalive = 25\n"));
}

void TestDeviceText::readsDeviceAnswers_data()
{
    // uapi selects the parser. When valid is false the handshake and rx columns are fillers and
    // are not compared.
    QTest::addColumn<bool>("uapi");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("handshake");
    QTest::addColumn<quint64>("rx");

    // Shared by the fresh device row and the row without errno, so the missing errno=0 is what the
    // second one is refused for.
    const QByteArray peerLines =
        "public_key=" + QByteArray(64, 'b') + "\nlast_handshake_time_sec=0\nrx_bytes=0\ntx_bytes=0\n";
    QTest::newRow("uapi fresh device") << true
                                       << QByteArray("private_key=" + QByteArray(64, 'a') + "\nlisten_port=1\n"
                                                     + peerLines + "errno=0\n\n")
                                       << true << qint64(0) << quint64(0);
    // The handshake is the maximum over the peers, 1700000100, and rx is their sum, 100 + 50 =
    // 150. The nanoseconds and tx_bytes must not leak into either.
    QTest::newRow("uapi two peers, newest handshake wins")
        << true
        << QByteArray("public_key=b\nlast_handshake_time_sec=1700000000\nlast_handshake_time_nsec=5\nrx_bytes=100\ntx_"
                      "bytes=7\n"
                      "public_key=c\nlast_handshake_time_sec=1700000100\nrx_bytes=50\ntx_bytes=1\nerrno=0\n\n")
        << true << qint64(1700000100) << quint64(150);
    QTest::newRow("uapi error") << true << QByteArray("errno=1\n\n") << false << qint64(0) << quint64(0);
    QTest::newRow("uapi without errno") << true << peerLines << false << qint64(0) << quint64(0);
    QTest::newRow("uapi junk line") << true << QByteArray("what\nerrno=0\n\n") << false << qint64(0) << quint64(0);
    // Read into an unsigned counter, -1 could turn into a huge total, so the whole answer is
    // refused.
    QTest::newRow("uapi negative counter")
        << true << QByteArray("rx_bytes=-1\nerrno=0\n\n") << false << qint64(0) << quint64(0);
    // Twenty nines exceed even the unsigned 64-bit maximum of 18446744073709551615.
    QTest::newRow("uapi overflowing time")
        << true << QByteArray("last_handshake_time_sec=99999999999999999999\nerrno=0\n\n") << false << qint64(0)
        << quint64(0);
    // The interface line has four tab-separated fields and each full peer line has eight; fields
    // five and six are the handshake and the received bytes, giving 10 + 5 = 15 below.
    const QByteArray iface = "priv\tpub\t51820\toff\n";
    QTest::newRow("dump no peers") << false << iface << true << qint64(0) << quint64(0);
    QTest::newRow("dump peers") << false
                                << QByteArray(iface
                                              + "p\t(none)\t10.0.0.1:51820\t0.0.0.0/0\t1700000000\t10\t20\toff\n"
                                                "q\t(none)\t(none)\t(none)\t0\t5\t0\t25\n")
                                << true << qint64(1700000000) << quint64(15);
    // One short peer line spoils the whole answer, although the interface line before it is sound.
    QTest::newRow("dump short peer line")
        << false << QByteArray(iface + "p\t(none)\t1.2.3.4:1\n") << false << qint64(0) << quint64(0);
    // Unlike a device without peers, an empty dump lacks even the interface line and counts as a
    // failure.
    QTest::newRow("dump empty") << false << QByteArray() << false << qint64(0) << quint64(0);
}

void TestDeviceText::readsDeviceAnswers()
{
    QFETCH(bool, uapi);
    QFETCH(QByteArray, answer);
    QFETCH(bool, valid);
    QFETCH(qint64, handshake);
    QFETCH(quint64, rx);
    const auto status = uapi ? parseUapiGet(answer) : parseWgDump(answer);
    // A mismatch leaves the test here, so status is dereferenced below only when it holds a value.
    QCOMPARE(status.has_value(), valid);
    if (valid) {
        QCOMPARE(status->latestHandshakeSec, handshake);
        QCOMPARE(status->rxBytes, rx);
    }
}

QTEST_GUILESS_MAIN(TestDeviceText)
#include "tst_tunneld_device_text.moc"
