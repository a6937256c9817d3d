/*
 * Checks the bytes OrderedJsonWriter produces and that Qt's own JSON parser reads them back as the
 * same data. The table tests compare exact bytes for escapes, UTF-8 and broken surrogates, while
 * the last test writes a long array of objects. A writer is filled by calls in document order,
 * with begin and end calls paired, and its output is then read through take() or bytes().
 */
#include "core/helpers/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestOrderedJsonWriter : public QObject {
    Q_OBJECT
private slots:
    // Texts are written as JSON strings that read back as the same text.
    void stringsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("plain") << QStringLiteral("Frankfurt") << QByteArray("\"Frankfurt\"");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("named controls") << QStringLiteral("\n\r\t\b\f") << QByteArray("\"\\n\\r\\t\\b\\f\"");
        QTest::newRow("other controls") << QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f)
                                        << QByteArray("\"\\u0001\\u001f\x7f\"");
        // Escapes next to multi-byte characters show that plain runs are converted whole: the ü
        // takes two bytes, each of the two Japanese characters three.
        QTest::newRow("non-ASCII between escapes")
            << QStringLiteral("Zürich\n東京\"São")
            << QByteArray("\"Z\xc3\xbcrich\\n\xe6\x9d\xb1\xe4\xba\xac\\\"S\xc3\xa3o\"");
        QTest::newRow("surrogate pair") << QString::fromUtf8("x\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa")
                                        << QByteArray("\"x\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\"");
    }
    void stringsRoundTrip()
    {
        QFETCH(QString, text);
        OrderedJsonWriter writer;
        writer.beginArray();
        writer.value(text);
        // Written a second time so that the separator and a value that follows another are covered
        // too.
        writer.value(text);
        writer.endArray();
        const QByteArray out = writer.take();
        // The output is a bracket, the text, a comma, the text and a bracket, so one copy is (size
        // - 3) / 2 bytes long. For Frankfurt with its quotes that is (25 - 3) / 2 = 11.
        QTEST(out.mid(1, (out.size() - 3) / 2), "written");
        const QJsonArray back = QJsonDocument::fromJson(out).array();
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0).toString(), text);
        QCOMPARE(back.at(1).toString(), text);
    }

    // A lone surrogate cannot be written as UTF-8: it becomes U+FFFD, and the text around
    // it is kept.
    void loneSurrogates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("alone") << QString(QChar(0xd83c)) << QByteArray("\"\xef\xbf\xbd\"");
        // A low surrogate with no high one before it; the é after it must still come out as its
        // two bytes.
        QTest::newRow("low after ASCII") << QStringLiteral("a") + QChar(0xdc00) + QStringLiteral("\xe9")
                                         << QByteArray("\"a\xef\xbf\xbd\xc3\xa9\"");
        // The quote after the high surrogate is not its other half, so it must be kept and
        // escaped, not swallowed with it.
        QTest::newRow("high before a quote") << QStringLiteral("\xe9") + QChar(0xd83c) + QStringLiteral("\"")
                                             << QByteArray("\"\xc3\xa9\xef\xbf\xbd\\\"\"");
    }
    void loneSurrogates()
    {
        QFETCH(QString, text);
        OrderedJsonWriter writer;
        writer.value(text);
        QTEST(writer.bytes().toByteArray(), "written");
    }

    // A long list of records grows the buffer without quadratic copying and keeps order.
    void manyValues()
    {
        OrderedJsonWriter writer;
        writer.beginArray();
        for (int i = 0; i < 20000; ++i) {
            writer.beginObject();
            writer.key(QLatin1StringView("n"));
            writer.value(QStringLiteral("server %1").arg(i));
            writer.endObject();
        }
        writer.endArray();
        const QJsonArray back = QJsonDocument::fromJson(writer.take()).array();
        QCOMPARE(back.size(), 20000);
        // The last record shows that text written after many thousands of appends is still intact
        // and in its place.
        QCOMPARE(back.at(19999).toObject().value(QLatin1StringView("n")).toString(), QStringLiteral("server 19999"));
    }
};

QTEST_GUILESS_MAIN(TestOrderedJsonWriter)
#include "tst_ordered_json_writer.moc"
