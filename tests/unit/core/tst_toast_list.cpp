// The toast list the overlay shows: toasts announced through the application's
// notifications, in order, each closing itself after its own time on a hand-moved clock,
// and closed by hand.
#include "core/app/app_services.h"
#include "core/helpers/toast_list_model.h"
#include "core/helpers/toast_notifications.h"
#include "tessaro/clock.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace std::chrono_literals;

namespace {
ToastRecord toast(const QString& title, int durationMs = 3000)
{
    ToastRecord record;
    record.title = title;
    record.durationMs = durationMs;
    return record;
}

struct World {
    AppServices services;
    ManualClock clock;
    // Looks at the clock every 10 ms, so that a moved clock is seen at once.
    ToastListModel list{services.get<ToastNotifications>(), clock, ToastListModel::Timings{10ms}};
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::QtTest};

    QString role(int row, ToastListModel::Role role) const { return list.data(list.index(row), role).toString(); }
    QStringList titles() const
    {
        QStringList shown;
        for (int row = 0; row < list.rowCount(); ++row)
            shown << role(row, ToastListModel::TitleRole);
        return shown;
    }
};
} // namespace

class TestToastList : public QObject {
    Q_OBJECT
private slots:
    // Only what is announced while the list lives, oldest first, as it was written.
    void showsAnnouncedToastsInOrder()
    {
        AppServices services;
        ToastNotifications::showSuccessToast(QStringLiteral("before the list"));
        ManualClock clock;
        ToastListModel list(services.get<ToastNotifications>(), clock, {});
        ToastNotifications::showErrorToast(QStringLiteral("<b>No server</b>"), QStringLiteral("Couldn't connect"));
        ToastNotifications::showSuccessToast(QStringLiteral("Saved"));
        QCOMPARE(list.rowCount(), 2);
        const auto at = [&](int row, ToastListModel::Role role) { return list.data(list.index(row), role).toString(); };
        QCOMPARE(at(0, ToastListModel::TitleRole), QStringLiteral("Couldn't connect"));
        QCOMPARE(at(0, ToastListModel::TextRole), QStringLiteral("<b>No server</b>"));
        QCOMPARE(at(0, ToastListModel::IconRole), QStringLiteral("error"));
        QCOMPARE(at(0, ToastListModel::IconColorRole), QStringLiteral("danger"));
        QCOMPARE(at(1, ToastListModel::TitleRole), QStringLiteral("Done"));
        QCOMPARE(at(1, ToastListModel::TextRole), QStringLiteral("Saved"));
        QCOMPARE(at(1, ToastListModel::IconColorRole), QStringLiteral("accentText"));
        const QHash<int, QByteArray> names = list.roleNames();
        QCOMPARE(QSet<QByteArray>(names.cbegin(), names.cend()),
                 (QSet<QByteArray>{"icon", "title", "text", "iconRole"}));
    }

    // Toasts added at different moments (title@added+duration) close each at its own
    // time; what is left at `at` ms.
    void eachToastClosesAfterItsOwnTime_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("at");
        QTest::addColumn<QStringList>("left");
        const QStringList one{"A@0+3000"};
        QTest::newRow("one, at its time") << one << 3000 << QStringList{};
        QTest::newRow("one, long after") << one << 60000 << QStringList{};
        const QStringList several{"A@0+3000", "B@1000+3000", "C@1500+1000"};
        QTest::newRow("several, the shortest gone") << several << 2500 << QStringList{"A", "B"};
        QTest::newRow("several, the first gone") << several << 3000 << QStringList{"B"};
        QTest::newRow("several, all gone") << several << 4000 << QStringList{};
    }
    void eachToastClosesAfterItsOwnTime()
    {
        QFETCH(QStringList, added);
        QFETCH(int, at);
        QFETCH(QStringList, left);
        World w;
        for (const QString& entry : added) {
            const QString title = entry.section(QLatin1Char('@'), 0, 0);
            const qint64 addedAt = entry.section(QLatin1Char('@'), 1).section(QLatin1Char('+'), 0, 0).toLongLong();
            const int duration = entry.section(QLatin1Char('+'), 1).toInt();
            w.clock.set(QDateTime::fromMSecsSinceEpoch(addedAt, Qt::UTC));
            w.list.add(toast(title, duration));
        }
        w.clock.set(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC));
        QTRY_COMPARE_WITH_TIMEOUT(w.titles(), left, 5000);
    }

    // A toast stays until its time: one added a moment before another's end finds it there.
    void aToastStaysUntilItsTime()
    {
        World w;
        w.list.add(toast(QStringLiteral("A")));
        w.clock.advance(2999);
        w.list.add(toast(QStringLiteral("B")));
        QCOMPARE(w.titles(), (QStringList{"A", "B"}));
        w.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(w.titles(), QStringList{"B"}, 5000);
    }

    // The close button takes one toast away; the others keep their own time.
    void closingOneLeavesTheOthers()
    {
        World w;
        for (const char* title : {"A", "B", "C"})
            w.list.add(toast(QString::fromLatin1(title)));
        w.list.close(1);
        QCOMPARE(w.titles(), (QStringList{"A", "C"}));
        w.list.close(2);
        w.list.close(-1);
        QCOMPARE(w.titles(), (QStringList{"A", "C"}));
        w.list.close(0);
        QCOMPARE(w.titles(), QStringList{"C"});
        w.clock.advance(3000);
        QTRY_COMPARE_WITH_TIMEOUT(w.titles(), QStringList{}, 5000);
    }
};

QTEST_GUILESS_MAIN(TestToastList)
#include "tst_toast_list.moc"
