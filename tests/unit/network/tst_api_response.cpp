// The response envelope and the request option builders.
#include "core/network/api_response.h"
#include "core/network/json_body.h"
#include "core/network/request_options.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Both tests are table-driven: a function ending in _data fills the rows, and Qt Test runs its
// namesake once per row, fetching the columns by name. The envelope test decodes raw bytes once
// and hands the same value to the object reader and the list reader, so each row fixes what both
// must return. The builder test inspects the finished options through their flag and headers. This
// registration lets RequestOptions travel through a test column.
Q_DECLARE_METATYPE(RequestOptions)

class TestApiResponse : public QObject {
    Q_OBJECT

private slots:
    void envelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QList<QJsonObject>>("list");

        const QJsonObject a{{"id", "a"}};
        QTest::newRow("data object") << QByteArray(R"({"data":{"id":"a"},"meta":1})") << a << QList<QJsonObject>{};
        // Without a "data" key the whole object counts as the payload, so the id is still found at
        // the top level.
        QTest::newRow("object without data is the payload") << QByteArray(R"({"id":"a"})") << a << QList<QJsonObject>{};
        QTest::newRow("data array: object is empty")
            << QByteArray(R"({"data":[{"id":"a"}]})") << QJsonObject{} << QList<QJsonObject>{a};
        // A bare array works like one under "data". The number, string, null and nested array are
        // dropped, so five elements yield a list of one.
        QTest::newRow("array keeps only objects")
            << QByteArray(R"([{"id":"a"},1,"x",null,[]])") << QJsonObject{} << QList<QJsonObject>{a};
        // A "data" key that is present but null still counts as the envelope: the id beside it
        // must not be picked up as payload.
        QTest::newRow("data null") << QByteArray(R"({"data":null,"id":"a"})") << QJsonObject{} << QList<QJsonObject>{};
        QTest::newRow("data scalar") << QByteArray(R"({"data":3})") << QJsonObject{} << QList<QJsonObject>{};
        QTest::newRow("text body") << QByteArray("plain") << QJsonObject{} << QList<QJsonObject>{};
        QTest::newRow("no body") << QByteArray() << QJsonObject{} << QList<QJsonObject>{};
    }

    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonObject, object);
        QFETCH(QList<QJsonObject>, list);
        const QJsonValue decoded = JsonBody::decodeAnswer("application/json", body);
        QCOMPARE(ApiResponse::object(decoded), object);
        QCOMPARE(ApiResponse::list(decoded), list);
    }

    void optionBuilders_data()
    {
        QTest::addColumn<RequestOptions>("options");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("idempotencyKey");

        QTest::newRow("options()") << RequestOptions::options({}) << false << QByteArray() << QByteArray();
        QTest::newRow("silent()") << RequestOptions::silent() << true << QByteArray() << QByteArray();
        QTest::newRow("conditional") << RequestOptions::conditional("\"e1\"") << false << QByteArray("\"e1\"")
                                     << QByteArray();
        QTest::newRow("conditional silent")
            << RequestOptions::conditional("\"e1\"", true) << true << QByteArray("\"e1\"") << QByteArray();
        // A null etag must produce no header at all, not an empty one.
        QTest::newRow("conditional without etag")
            << RequestOptions::conditional(QString()) << false << QByteArray() << QByteArray();
        // No silent argument is passed here, yet the flag is expected to be set.
        QTest::newRow("idempotent is silent")
            << RequestOptions::idempotent("k1") << true << QByteArray() << QByteArray("k1");
        QTest::newRow("all") << RequestOptions::options({.silent = true, .etag = "e", .idempotencyKey = "k"}) << true
                             << QByteArray("e") << QByteArray("k");
    }

    void optionBuilders()
    {
        QFETCH(RequestOptions, options);
        QFETCH(bool, silent);
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, idempotencyKey);

        QCOMPARE(options.isSilent(), silent);
        // The flag is absent, not false, when the request is not silent.
        QCOMPARE(options.extra.contains(QStringLiteral("silentErrors")), silent);
        QCOMPARE(options.headers.value("If-None-Match"), etag);
        // An empty value compares equal whether the header is blank or missing, so presence is
        // checked separately.
        QCOMPARE(options.headers.contains("If-None-Match"), !etag.isEmpty());
        QCOMPARE(options.headers.value("Idempotency-Key"), idempotencyKey);
        QCOMPARE(options.headers.contains("Idempotency-Key"), !idempotencyKey.isEmpty());
        // The total catches stray headers: "all" expects 1 + 1 = 2, "silent()" expects 0.
        QCOMPARE(options.headers.entries().size(), int(!etag.isEmpty()) + int(!idempotencyKey.isEmpty()));
    }
};

QTEST_GUILESS_MAIN(TestApiResponse)
#include "tst_api_response.moc"
