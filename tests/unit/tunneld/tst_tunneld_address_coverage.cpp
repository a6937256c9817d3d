/*
 * Checks when a list of networks covers the whole IPv4 or IPv6 address space. Each row is a
 * comma-separated list that is parsed into IpNetwork values and handed to coversAddressSpace()
 * twice, once for each family. The rows vary order, overlap, duplicates and gaps, so the answer
 * has to come from the union of the ranges, not from a prefix of 0 or a sum of sizes.
 */
#include "ip_network.h"

#include <QTest>

// A tunnel is a full tunnel, with the leak protection and the policy routing of a default
// route, when its networks cover a family's whole space, however they are written.
class TestAddressCoverage : public QObject {
    Q_OBJECT
private slots:
    void judgesTheUnionOfNetworks_data();
    void judgesTheUnionOfNetworks();
};

void TestAddressCoverage::judgesTheUnionOfNetworks_data()
{
    QTest::addColumn<QString>("networks");
    QTest::addColumn<bool>("coversIpv4");
    QTest::addColumn<bool>("coversIpv6");

    QTest::newRow("none") << "" << false << false;
    QTest::newRow("v4 default") << "0.0.0.0/0" << true << false;
    QTest::newRow("v6 default") << "::/0" << false << true;
    QTest::newRow("both defaults") << "0.0.0.0/0, ::/0" << true << true;
    QTest::newRow("v4 halves") << "0.0.0.0/1, 128.0.0.0/1" << true << false;
    QTest::newRow("v6 halves") << "::/1, 8000::/1" << false << true;
    QTest::newRow("both halves") << "0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1" << true << true;
    QTest::newRow("quarters and a half") << "0.0.0.0/2, 64.0.0.0/2, 128.0.0.0/1" << true << false;
    QTest::newRow("out of order") << "128.0.0.0/1, 64.0.0.0/2, 0.0.0.0/2" << true << false;
    QTest::newRow("host bits set") << "1.2.3.4/1, 200.1.1.1/1" << true << false;
    QTest::newRow("overlapping") << "0.0.0.0/1, 64.0.0.0/2, 100.0.0.0/8, 96.0.0.0/3, 128.0.0.0/1" << true << false;
    QTest::newRow("duplicate halves") << "0.0.0.0/1, 0.0.0.0/1, 128.0.0.0/1, 128.0.0.0/1" << true << false;
    QTest::newRow("v4 one half only") << "0.0.0.0/1" << false << false;
    // Two halves by size, but the same half twice.
    QTest::newRow("v4 duplicate of one half") << "128.0.0.0/1, 128.0.0.0/1" << false << false;
    QTest::newRow("v4 gap in the middle") << "0.0.0.0/2, 128.0.0.0/1" << false << false;
    QTest::newRow("v4 from pieces") << "0.0.0.0/1, 128.0.0.0/2, 192.0.0.0/3, 224.0.0.0/4, 240.0.0.0/5, 248.0.0.0/6, "
                                       "252.0.0.0/7, 254.0.0.0/8, 255.0.0.0/9, 255.128.0.0/9"
                                    << true << false;
    QTest::newRow("v4 top end missing") << "0.0.0.0/1, 128.0.0.0/2, 192.0.0.0/3, 224.0.0.0/4, 240.0.0.0/5" << false
                                        << false;
    QTest::newRow("v4 top host alone") << "255.255.255.255/32" << false << false;
    QTest::newRow("v4 first address missing")
        << "0.0.0.1/32, 0.0.0.2/31, 0.0.0.4/30, 0.0.0.8/29, 128.0.0.0/1" << false << false;
    QTest::newRow("private ranges") << "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, fd00::/8" << false << false;
    QTest::newRow("v6 gap") << "::/2, 8000::/1" << false << false;
    QTest::newRow("v6 top half twice") << "8000::/1, c000::/2" << false << false;
    QTest::newRow("v6 from pieces") << "::/1, 8000::/2, c000::/3, e000::/3" << false << true;
    // e000::/4 ends below f000::, so reaching the very last address proves nothing about the range
    // before it.
    QTest::newRow("v6 top end missing but its last address")
        << "::/1, 8000::/2, c000::/3, e000::/4, ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128" << false << false;
    QTest::newRow("v6 halves, v4 partial") << "::/1, 8000::/1, 10.0.0.0/8" << false << true;
    // Written with IPv4 digits, but an IPv6 network, and a /96 is far from all of IPv6.
    QTest::newRow("v4 mapped v6 does not count as v4") << "::ffff:0.0.0.0/96" << false << false;
}

void TestAddressCoverage::judgesTheUnionOfNetworks()
{
    QFETCH(QString, networks);
    QFETCH(bool, coversIpv4);
    QFETCH(bool, coversIpv6);
    QList<IpNetwork> parsed;
    for (const QString& text : networks.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto network = IpNetwork::parse(text.trimmed());
        // An entry that does not parse fails the row; skipping it would test a different list.
        QVERIFY2(network, qPrintable(text));
        parsed << *network;
    }
    // The flag selects the family, false for IPv4 and true for IPv6. Networks of the other family
    // in the same list must not count.
    QCOMPARE(coversAddressSpace(parsed, false), coversIpv4);
    QCOMPARE(coversAddressSpace(parsed, true), coversIpv6);
}

QTEST_GUILESS_MAIN(TestAddressCoverage)
#include "tst_tunneld_address_coverage.moc"
