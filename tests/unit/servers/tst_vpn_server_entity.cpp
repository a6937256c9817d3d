/*
 * Pins how VpnServerEntity reads loosely typed JSON, writes it back and compares, and how the
 * Helpers functions format byte counts, sort servers and rate a connection. Rows in a _data slot
 * feed the test of the same name, which runs once per row and compares with the named columns. The
 * code is called directly, without an API server or a store, and the tests share no fixture.
 * Reading tolerates missing and null fields, while protocols of a wrong type is an error.
 */
#include "core/entities/vpn_server_entity.h"
#include "core/helpers/helpers.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Aborts the run on bad JSON. Without the check a typo would yield an empty object, which reads as
// a valid record full of defaults, and the test could pass or fail for the wrong reason.
QJsonObject object(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (!doc.isObject())
        qFatal("bad test JSON: %s", json);
    return doc.object();
}

VpnServerEntity server(const QString& name, int load)
{
    VpnServerEntity::Fields f;
    f.id = name;
    f.name = name;
    f.loadPercent = load;
    return VpnServerEntity(f);
}
} // namespace

class TestVpnServerEntity : public QObject {
    Q_OBJECT
private slots:
    void toInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("expected");
        QTest::newRow("integer") << QByteArray("37") << 37;
        QTest::newRow("text digits") << QByteArray("\"37\"") << 37;
        QTest::newRow("fraction truncates") << QByteArray("37.9") << 37;
        QTest::newRow("negative fraction toward zero") << QByteArray("-3.9") << -3;
        QTest::newRow("text not a number") << QByteArray("\"high\"") << 0;
        // Text has to be a whole integer to count: the number 37.9 becomes 37, but the text 37.9
        // becomes 0.
        QTest::newRow("text fraction") << QByteArray("\"37.9\"") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("boolean") << QByteArray("true") << 0;
        QTest::newRow("object") << QByteArray("{}") << 0;
        // Values beyond the int range stop at its ends; a plain cast of 1e300 to int would be
        // undefined behaviour.
        QTest::newRow("huge number clamps") << QByteArray("1e300") << std::numeric_limits<int>::max();
        QTest::newRow("huge text clamps") << QByteArray("\"-99999999999\"") << std::numeric_limits<int>::min();
    }
    void toInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, expected);
        // The row may hold a bare scalar, while QJsonDocument keeps an array or an object at its
        // top level, so the value is wrapped in an array and taken out again.
        const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
        QCOMPARE(VpnServerEntity::toInt(value), expected);
    }

    void readRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("flagAsset");
        QTest::addColumn<QStringList>("protocols");
        QTest::addColumn<bool>("hasHostname");
        QTest::addColumn<bool>("hasProxy");

        const QStringList wg{"wireguard"};
        // The flag path comes from the lower-cased country code, DE to de.png, and not from the
        // flag field, which is x here. The location joins city and country name with a comma.
        QTest::newRow("full") << QByteArray(
            R"({"id":"de-1","name":"Frankfurt","hostname":"de1.example",)"
            R"("country":{"code":"DE","name":"Germany","flag":"x"},"city":"Frankfurt",)"
            R"("loadPercent":12,"protocols":["wireguard"],"proxy":{"host":"p","port":"443"}})")
                              << "de-1"
                              << "DE"
                              << "Frankfurt, Germany"
                              << "assets/flags/de.png" << wg << true << true;
        QTest::newRow("numeric id, no country, no protocols") << QByteArray(R"({"id":7})") << "7"
                                                              << ""
                                                              << ""
                                                              << "assets/flags/.png" << wg << false << false;
        // A country that is not an object is treated as absent, code included. The separator is
        // added whenever a city is set, so the location ends in a comma and a space.
        QTest::newRow("country not an object, city given") << QByteArray(R"({"country":"DE","city":"Berlin"})") << ""
                                                           << ""
                                                           << "Berlin, "
                                                           << "assets/flags/.png" << wg << false << false;
        QTest::newRow("empty city means country only")
            << QByteArray(R"({"country":{"code":"fr","name":"France"},"city":""})") << ""
            << "fr"
            << "France"
            << "assets/flags/fr.png" << wg << false << false;
        QTest::newRow("null values") << QByteArray(R"({"id":null,"hostname":null,"protocols":null,"proxy":null})") << ""
                                     << ""
                                     << ""
                                     << "assets/flags/.png" << wg << false << false;
        // Entries are turned into text one by one: the number 1 and the boolean true are kept as
        // text instead of being dropped.
        QTest::newRow("protocols of mixed types")
            << QByteArray(R"({"protocols":[1,"wireguard",true]})") << ""
            << ""
            << ""
            << "assets/flags/.png" << QStringList{"1", "wireguard", "true"} << false << false;
        QTest::newRow("proxy not an object") << QByteArray(R"({"proxy":"p:1"})") << ""
                                             << ""
                                             << ""
                                             << "assets/flags/.png" << wg << false << false;
    }
    void readRules()
    {
        QFETCH(QByteArray, json);
        const VpnServerEntity s = VpnServerEntity::fromJson(QJsonDocument::fromJson(json).object());
        QTEST(s.id(), "id");
        QTEST(s.countryCode(), "countryCode");
        QTEST(s.location(), "location");
        QTEST(s.flagAsset(), "flagAsset");
        QTEST(s.protocols(), "protocols");
        QTEST(s.hostname().has_value(), "hasHostname");
        QTEST(s.proxy().has_value(), "hasProxy");
    }

    void proxyDefaults()
    {
        const auto s = VpnServerEntity::fromJson(object(R"({"proxy":{"port":8443.7}})"));
        QVERIFY(s.proxy());
        QCOMPARE(s.proxy()->host(), QString());
        QCOMPARE(s.proxy()->port(), 8443);
        QCOMPARE(s.proxy()->scheme(), QStringLiteral("https"));
    }

    void protocolsNotAListFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Missing or null protocols fall back to wireguard, but a value of another type throws, so
        // one such record is enough to fail a whole catalogue fetch.
        QTest::newRow("text") << QByteArray(R"({"protocols":"wireguard"})");
        QTest::newRow("object") << QByteArray(R"({"protocols":{}})");
        QTest::newRow("number") << QByteArray(R"({"protocols":1})");
    }
    void protocolsNotAListFails()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(MalformedRecord, VpnServerEntity::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void toJsonKeepsKeyOrderAndRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written");
        // The expected text starts with id, an order QJsonObject cannot give because it sorts its
        // keys, so the text writer has to keep the order itself. Absent hostname, flag and city
        // are written as null, while an absent proxy is left out. The load given as the text 5
        // comes back as a number.
        QTest::newRow("all optional absent") << QByteArray("{\"loadPercent\":\"5\",\"name\":\"A\\\"b\",\"id\":\"x\"}")
                                             << QByteArray("{\"id\":\"x\",\"name\":\"A\\\"b\",\"hostname\":null,"
                                                           "\"country\":{\"code\":\"\",\"name\":\"\",\"flag\":null},"
                                                           R"("city":null,"loadPercent":5,"protocols":["wireguard"]})");
        // Non-ASCII text is written as raw UTF-8, whereas a newline stays escaped. The proxy keys
        // are reordered to host, port, scheme.
        QTest::newRow("with proxy and unicode")
            << QByteArray(R"({"proxy":{"scheme":"http","host":"h","port":80},"city":"Zürich\n","id":"ch"})")
            << QByteArray(
                   "{\"id\":\"ch\",\"name\":\"\",\"hostname\":null,\"country\":{\"code\":\"\",\"name\":\"\","
                   "\"flag\":null},\"city\":\"Z\xc3\xbcrich\\n\",\"loadPercent\":0,\"protocols\":[\"wireguard\"],"
                   "\"proxy\":{\"host\":\"h\",\"port\":80,\"scheme\":\"http\"}}");
    }
    void toJsonKeepsKeyOrderAndRoundTrips()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const auto s = VpnServerEntity::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(s.toJsonText(), written);
        const auto back = VpnServerEntity::fromJson(s.toJson());
        QCOMPARE(back.fields().id, s.fields().id);
        QCOMPARE(back.fields().name, s.fields().name);
        QCOMPARE(back.fields().hostname, s.fields().hostname);
        QCOMPARE(back.fields().countryCode, s.fields().countryCode);
        QCOMPARE(back.fields().flag, s.fields().flag);
        QCOMPARE(back.fields().city, s.fields().city);
        QCOMPARE(back.fields().loadPercent, s.fields().loadPercent);
        QCOMPARE(back.fields().protocols, s.fields().protocols);
        QCOMPARE(back.fields().proxy, s.fields().proxy);
        QVERIFY(back != s); // a new record, however equal its fields
    }

    void listSkipsNonObjects()
    {
        const auto list =
            VpnServerEntity::listFromJson(QJsonDocument::fromJson(R"([{"id":"a"},1,"text",null,{"id":"b"}])").array());
        // Of five entries only the two objects survive, in their original order. Writing and
        // reading the list again must lose nothing more.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id(), QStringLiteral("a"));
        QCOMPARE(list[1].id(), QStringLiteral("b"));
        const auto again =
            VpnServerEntity::listFromJson(QJsonDocument::fromJson(VpnServerEntity::listToJsonText(list)).array());
        QCOMPARE(again.size(), 2);
        QCOMPARE(again[1].id(), QStringLiteral("b"));
    }

    void identity()
    {
        const auto a = server("a", 1);
        const auto copy = a;
        // Copies share an identity and separately built records do not, even with equal fields.
        // Default-constructed records are the exception and equal each other. Code that detects
        // changes with == therefore reacts to a reloaded record with the same content.
        QVERIFY(copy == a);
        QVERIFY(server("a", 1) != a);
        QVERIFY(VpnServerEntity() == VpnServerEntity());
    }

    void bytes_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << "0 B";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("one") << qint64(1) << "1.0 B";
        QTest::newRow("500") << qint64(500) << "500.0 B";
        QTest::newRow("1023") << qint64(1023) << "1023.0 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB, and
        // 1048575 / 1024 = 1023.999 rounds to 1024.0.
        QTest::newRow("just below a MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1 GB") << qint64(1) * 1024 * 1024 * 1024 << "1.0 GB";
        QTest::newRow("1 TB") << (qint64(1) << 40) << "1.0 TB";
        QTest::newRow("beyond TB stays TB") << (qint64(1) << 50) << "1024.0 TB";
    }
    void bytes()
    {
        QFETCH(qint64, n);
        QTEST(Helpers::bytes(n), "text");
    }

    void sortServerList()
    {
        // c has load 0 and b has 40, so they take the ends. B and a share load 10, and the tie is
        // broken by code unit, 66 before 97, which makes the comparison case-sensitive.
        QList<VpnServerEntity> list{server("b", 40), server("a", 10), server("B", 10), server("c", 0)};
        Helpers::sortServerList(list);
        QStringList names;
        for (const auto& s : list)
            names << s.name();
        QCOMPARE(names, (QStringList{"c", "B", "a", "b"}));
    }

    void networkQuality_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("down");
        QTest::addColumn<double>("up");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("score");
        // The expected scores fit 0.7 * down + 0.6 * up in Mbps, held between 0 and 100: here 35 +
        // 5.994 = 40.994, shown as 40.99%. The label follows its own thresholds: at 50 down, 9.99
        // up is Good and 10 up is Excellent.
        QTest::newRow("good, upload just short") << "mbps" << 50.0 << 9.99 << "Good"
                                                 << "40.99%";
        QTest::newRow("excellent") << "mbps" << 50.0 << 10.0 << "Excellent"
                                   << "41.00%";
        // A download below 5 is Poor even with an upload of 100, although the score, 3.493 + 60,
        // is higher than in the excellent row. The label can therefore not be derived from the
        // score.
        QTest::newRow("poor download") << "mbps" << 4.99 << 100.0 << "Poor"
                                       << "63.49%";
        QTest::newRow("average") << "mbps" << 5.0 << 1.0 << "Average"
                                 << "4.10%";
        QTest::newRow("score capped") << "mbps" << 200.0 << 100.0 << "Excellent"
                                      << "100.00%";
        QTest::newRow("zero") << "" << 0.0 << 0.0 << "Poor"
                              << "0.00%";
        QTest::newRow("ten and five") << "mbps" << 10.0 << 5.0 << "Average"
                                      << "10.00%";
        QTest::newRow("hundred and 25") << "mbps" << 100.0 << 25.0 << "Excellent"
                                        << "85.00%";
        // The unit is matched without regard to case, and kilobits are divided by 1000, not 1024:
        // 50000 and 10000 become 50 and 10, the same speeds as in the excellent row.
        QTest::newRow("kbps converted") << "KBPS" << 50000.0 << 10000.0 << "Excellent"
                                        << "41.00%";
        // Ordered comparisons with NaN are false, so range checks can miss it; it must still give
        // Poor and 0.00% despite an upload of 20.
        QTest::newRow("not a number") << "mbps" << qQNaN() << 20.0 << "Poor"
                                      << "0.00%";
        QTest::newRow("negative clamps") << "mbps" << -100.0 << 0.0 << "Poor"
                                         << "0.00%";
    }
    void networkQuality()
    {
        QFETCH(QString, unit);
        QFETCH(double, down);
        QFETCH(double, up);
        QTEST(Helpers::getNetworkQuality(unit, down, up), "quality");
        QTEST(Helpers::calculateNetworkScorePercentage(unit, down, up), "score");
    }
};

QTEST_GUILESS_MAIN(TestVpnServerEntity)
#include "tst_vpn_server_entity.moc"
