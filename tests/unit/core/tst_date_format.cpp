/*
 * Checks the texts DateFormat makes from dates. The table test passes ISO strings through an
 * instance set to en_US and compares a short month form and a full date with time. The last test
 * calls the static form directly with two locales. Expected times assume a UTC local zone, which
 * initTestCase() sets up before any conversion.
 */
#include "core/utils/date_format.h"

#include <QTest>
#include <QTimeZone>

class TestDateFormat : public QObject {
    Q_OBJECT
private slots:
    // Must run before the first local time is computed, otherwise the expected hours would depend
    // on the machine's zone.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void forms_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("monthYear");
        QTest::addColumn<QString>("dateTime");

        QTest::newRow("utc") << "2026-01-05T14:03:00Z"
                             << "Jan 2026"
                             << "Jan 5, 2026 2:03 PM";
        QTest::newRow("milliseconds") << "2026-12-31T09:07:59.123Z"
                                      << "Dec 2026"
                                      << "Dec 31, 2026 9:07 AM";
        // The month of a record is read as written; the time is shown in local time (UTC here).
        QTest::newRow("offset") << "2026-02-01T01:30:00+02:00"
                                << "Feb 2026"
                                << "Jan 31, 2026 11:30 PM";
        // A bare date counts as midnight local time, hence 12:00 AM.
        QTest::newRow("date only") << "2025-07-14"
                                   << "Jul 2025"
                                   << "Jul 14, 2025 12:00 AM";
        QTest::newRow("spaces around") << "  2026-03-09T08:00:00Z "
                                       << "Mar 2026"
                                       << "Mar 9, 2026 8:00 AM";
        // Unreadable text gives empty strings in both forms, the same as empty input.
        QTest::newRow("not a date") << "yesterday"
                                    << ""
                                    << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void forms()
    {
        QFETCH(QString, iso);
        QFETCH(QString, monthYear);
        QFETCH(QString, dateTime);

        DateFormat format;
        // Fixes the language and the 12-hour clock regardless of the system's locale.
        format.setLocaleName("en_US");
        QCOMPARE(format.monthYearOf(iso), monthYear);
        QCOMPARE(format.dateTimeOf(iso), dateTime);
    }

    void month_names_follow_the_locale()
    {
        const QDateTime value(QDate(2026, 5, 5), QTime(14, 3), QTimeZone::utc());
        QCOMPARE(DateFormat::monthYear(value, QLocale(QLocale::English, QLocale::UnitedStates)), "May 2026");
        QCOMPARE(DateFormat::monthYear(value, QLocale(QLocale::German, QLocale::Germany)), "Mai 2026");
    }
};

QTEST_GUILESS_MAIN(TestDateFormat)
#include "tst_date_format.moc"
