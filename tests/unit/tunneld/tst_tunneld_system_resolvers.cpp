/*
 * Checks how resolver addresses are taken from resolv.conf texts and when systemd-resolved's own
 * list replaces them. The first pair of functions hands bytes straight to parseNameservers(). The
 * second writes two files into a temporary directory and lets readSystemResolvers() choose between
 * them. Both compare addresses as text, in the order in which they were written.
 */
#include "system_resolvers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Which resolvers the controller records before a tunnel changes the system's DNS: read
// from resolv.conf texts of every shape, and from systemd-resolved's own list behind its stub.
class TestSystemResolvers : public QObject {
    Q_OBJECT
private slots:
    void nameserversOfAText_data();
    void nameserversOfAText();
    void resolvedStubIsFollowed_data();
    void resolvedStubIsFollowed();
};

namespace {

// The text form includes an IPv6 scope id, so losing one shows up as a difference.
QStringList texts(const QList<QHostAddress>& addresses)
{
    QStringList out;
    for (const auto& address : addresses)
        out << address.toString();
    return out;
}

} // namespace

void TestSystemResolvers::nameserversOfAText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two servers") << QByteArray("nameserver 192.0.2.1\nnameserver 2001:db8::53\n")
                                 << QStringList{"192.0.2.1", "2001:db8::53"};
    QTest::newRow("comments, other keywords, blank lines")
        << QByteArray("# made by a tool\n; old style\n\nsearch example.com\noptions edns0 trust-ad\n"
                      "#nameserver 192.0.2.9\nnameserver 192.0.2.1\ndomain example.com\n")
        << QStringList{"192.0.2.1"};
    QTest::newRow("tabs, indentation, CRLF, a comment after the address")
        << QByteArray("  nameserver\t192.0.2.1\r\nnameserver 192.0.2.2 # office\r\n")
        << QStringList{"192.0.2.1", "192.0.2.2"};
    QTest::newRow("unreadable lines") << QByteArray(
        "nameserver\nnameserver not-an-address\nnameserver 10.1\n"
        "nameserver192.0.2.8\nnameserver 192.0.2.300\nNAMESERVER 192.0.2.7\n"
        "nameserver 192.0.2.1\n") << QStringList{"192.0.2.1"};
    // Unspecified, multicast and broadcast addresses parse well but name no single server to
    // query.
    QTest::newRow("nothing to ask") << QByteArray("nameserver 0.0.0.0\nnameserver ::\nnameserver 224.0.0.251\n"
                                                  "nameserver 255.255.255.255\n")
                                    << QStringList();
    // A link-local address is only reachable together with its interface, so the part after % has
    // to survive.
    QTest::newRow("a scope id is kept") << QByteArray("nameserver fe80::1%eth0\n") << QStringList{"fe80::1%eth0"};
    QTest::newRow("loopback resolvers are kept")
        << QByteArray("nameserver 127.0.0.1\nnameserver ::1\n") << QStringList{"127.0.0.1", "::1"};
    QTest::newRow("repeats once, at most three")
        << QByteArray("nameserver 192.0.2.1\nnameserver 192.0.2.1\nnameserver 192.0.2.2\n"
                      "nameserver 192.0.2.3\nnameserver 192.0.2.4\n")
        << QStringList{"192.0.2.1", "192.0.2.2", "192.0.2.3"};
    QTest::newRow("empty") << QByteArray() << QStringList();
    // The size is given because the text starts with a zero byte. Without it the QByteArray would
    // end there and repeat the empty case.
    QTest::newRow("binary junk") << QByteArray("\0\xff\xfe nameserver \x01\n", 17) << QStringList();
}

void TestSystemResolvers::nameserversOfAText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QCOMPARE(texts(parseNameservers(text)), expected);
}

void TestSystemResolvers::resolvedStubIsFollowed_data()
{
    QTest::addColumn<QByteArray>("resolvConf");
    QTest::addColumn<QByteArray>("resolvedConf"); // "-" for no file
    QTest::addColumn<QStringList>("expected");
    const QByteArray upstream("# resolved's own\nnameserver 192.0.2.53\nnameserver 2001:db8::53\n");
    QTest::newRow("the stub: resolved's list") << QByteArray("nameserver 127.0.0.53\noptions edns0\n") << upstream
                                               << QStringList{"192.0.2.53", "2001:db8::53"};
    QTest::newRow("both stubs") << QByteArray("nameserver 127.0.0.53\nnameserver 127.0.0.54\n") << upstream
                                << QStringList{"192.0.2.53", "2001:db8::53"};
    // Only a list made up of stubs alone is replaced. One other server is enough to keep the file
    // as written, stub included.
    QTest::newRow("stub and another: as written") << QByteArray("nameserver 127.0.0.53\nnameserver 192.0.2.1\n")
                                                  << upstream << QStringList{"127.0.0.53", "192.0.2.1"};
    QTest::newRow("no stub: resolved's list unused")
        << QByteArray("nameserver 192.0.2.1\n") << upstream << QStringList{"192.0.2.1"};
    // With nothing to follow, the stub address itself is kept rather than an empty list.
    QTest::newRow("the stub without resolved's list")
        << QByteArray("nameserver 127.0.0.53\n") << QByteArray("-") << QStringList{"127.0.0.53"};
    // resolved's list is no substitute for a missing resolv.conf: the result is empty although the
    // list exists.
    QTest::newRow("no resolv.conf") << QByteArray("-") << upstream << QStringList();
}

void TestSystemResolvers::resolvedStubIsFollowed()
{
    QFETCH(QByteArray, resolvConf);
    QFETCH(QByteArray, resolvedConf);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QFile closes when the lambda ends, so the text is on disk before it is read. A failing
    // QVERIFY here leaves only the lambda, but the test is still marked as failed.
    const auto write = [&](const QString& name, const QByteArray& text) {
        if (text == "-")
            return;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("resolv.conf"), resolvConf);
    write(QStringLiteral("resolved.conf"), resolvedConf);
    QCOMPARE(texts(readSystemResolvers(dir.filePath(QStringLiteral("resolv.conf")),
                                       dir.filePath(QStringLiteral("resolved.conf")))),
             expected);
}

QTEST_GUILESS_MAIN(TestSystemResolvers)
#include "tst_tunneld_system_resolvers.moc"
