// The readouts' texts and tones from the states they follow.
#include "features/home/presentation/readouts/connection_figures.h"

#include <QTest>

// Checks the pure text and tone functions of ConnectionFigures: each row describes a situation,
// the test builds a HomeState or network entity from it, and the result is compared with the exact
// wording. No event loop, service or real clock is involved, because the time is a fixed value
// passed in. Many rows are about missing data, where "unknown" must not look like zero or like an
// invented value. The two declarations let optional types serve as test data columns.
Q_DECLARE_METATYPE(std::optional<VpnStage>)
Q_DECLARE_METATYPE(std::optional<NetworkInfoEntity>)

namespace {
// Sets the stage alone; the other fields keep their defaults, so they cannot be what makes rows
// differ.
HomeState withStage(std::optional<VpnStage> stage)
{
    HomeState state;
    state.vpnStage = stage;
    return state;
}

// The optional parameters let a row tell a missing value from an empty string; the address rows
// use both and expect the same treatment.
NetworkInfoEntity info(std::optional<QString> query, std::optional<QString> city, std::optional<QString> country,
                       std::optional<QString> isp)
{
    NetworkInfoEntity e;
    e.query = std::move(query);
    e.city = std::move(city);
    e.country = std::move(country);
    e.isp = std::move(isp);
    return e;
}
} // namespace

class TestConnectionFigures : public QObject {
    Q_OBJECT
private slots:
    void timer_data()
    {
        QTest::addColumn<qint64>("seconds"); // -1: no status
        QTest::addColumn<QString>("text");
        QTest::newRow("no status") << qint64(-1) << "00:00:00";
        QTest::newRow("just up") << qint64(0) << "00:00:00";
        // 3723 = 1 × 3600 + 2 × 60 + 3, which shows each of the three parts with its leading zero.
        QTest::newRow("an hour and a bit") << qint64(3723) << "01:02:03";
        // Hours are not wrapped into days: after 100 hours the field simply grows to three digits.
        QTest::newRow("over a day") << qint64(100 * 3600 + 59) << "100:00:59";
    }
    void timer()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        HomeState state;
        // The start lies the given number of seconds before now, and now is also passed as the
        // moment of reading, so the elapsed time is exact. For -1 the status stays unset.
        if (seconds >= 0)
            state.vpnStatus = VpnStatus::since(now.addSecs(-seconds), {}, {}, {}, {}, now);
        QCOMPARE(ConnectionFigures::timerText(state), text);
    }

    void rates_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("upload");
        // Missing figures give a dash, whereas a known rate of zero gives "0 B/s".
        QTest::newRow("no figures") << false << qint64(0) << qint64(0) << "—"
                                    << "—";
        QTest::newRow("nothing moving") << true << qint64(0) << qint64(0) << "0 B/s"
                                        << "0 B/s";
        // Units step by 1024: 1536 / 1024 = 1.5 KB, and 1048576 = 1024 × 1024 is exactly 1.0 MB.
        QTest::newRow("kilobytes and megabytes") << true << qint64(1536) << qint64(1048576) << "1.5 KB/s"
                                                 << "1.0 MB/s";
        // The unit is chosen before rounding: 1048575 is still below a megabyte, and 1023.999 KB
        // then rounds to 1024.0. Plain bytes get a decimal as well, apart from zero.
        QTest::newRow("just under a megabyte") << true << qint64(1048575) << qint64(500) << "1024.0 KB/s"
                                               << "500.0 B/s";
    }
    void rates()
    {
        QFETCH(bool, known);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        QFETCH(QString, download);
        QFETCH(QString, upload);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        HomeState state;
        // Even the unknown case has a status, only without figures, so the dash must come from the
        // missing rates. The 10 and 20 are other figures that must not turn up in the texts.
        state.vpnStatus =
            known ? VpnStatus::since(now, 10, rx, 20, tx, now) : VpnStatus::since(now, {}, {}, {}, {}, now);
        QCOMPARE(ConnectionFigures::downloadText(state), download);
        QCOMPARE(ConnectionFigures::uploadText(state), upload);
    }

    void stageChip_data()
    {
        QTest::addColumn<std::optional<VpnStage>>("stage");
        QTest::addColumn<QString>("tone");
        // No stage at all is treated like Disconnected, in the tone here and in the label checked
        // below.
        QTest::newRow("none") << std::optional<VpnStage>() << "neutral";
        QTest::newRow("disconnected") << std::optional(VpnStage::Disconnected) << "neutral";
        QTest::newRow("preparing") << std::optional(VpnStage::Preparing) << "warn";
        QTest::newRow("connecting") << std::optional(VpnStage::Connecting) << "warn";
        QTest::newRow("connected") << std::optional(VpnStage::Connected) << "accent";
        QTest::newRow("error") << std::optional(VpnStage::Error) << "danger";
        QTest::newRow("denied") << std::optional(VpnStage::Denied) << "danger";
        QTest::newRow("blocked") << std::optional(VpnStage::Blocked) << "danger";
    }
    void stageChip()
    {
        QFETCH(std::optional<VpnStage>, stage);
        QFETCH(QString, tone);
        QCOMPARE(ConnectionFigures::stageTone(withStage(stage)), tone);
        // The label comes from stageLabel() itself, so this checks that the chip uses the shared
        // wording without repeating it in the rows.
        QCOMPARE(ConnectionFigures::stageText(withStage(stage)), stageLabel(stage.value_or(VpnStage::Disconnected)));
    }

    void publicAddress_data()
    {
        QTest::addColumn<std::optional<NetworkInfoEntity>>("entity");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("detail");
        const std::optional<NetworkInfoEntity> none;
        QTest::newRow("failed before any answer") << none << true << "Unavailable"
                                                  << "Tap to try again";
        QTest::newRow("not looked up yet") << none << false << "—"
                                           << "Looking up your address…";
        QTest::newRow("city and country")
            << std::optional(info("203.0.113.9", "Lisbon", "Portugal", "Example ISP")) << false << "203.0.113.9"
            << "Lisbon, Portugal";
        // An empty city is skipped together with its comma, leaving the country alone.
        QTest::newRow("country only") << std::optional(info("203.0.113.9", "", "Portugal", {})) << false
                                      << "203.0.113.9"
                                      << "Portugal";
        QTest::newRow("provider when no place")
            << std::optional(info("203.0.113.9", {}, "", "Example ISP")) << false << "203.0.113.9"
            << "Example ISP";
        // An entity without an address reads just like no entity: the lookup counts as still going
        // on.
        QTest::newRow("no address is no made-up one") << std::optional(info({}, {}, {}, {})) << false << "—"
                                                      << "Looking up your address…";
    }
    void publicAddress()
    {
        QFETCH(std::optional<NetworkInfoEntity>, entity);
        QFETCH(bool, failed);
        QFETCH(QString, address);
        QFETCH(QString, detail);
        QCOMPARE(ConnectionFigures::addressText(entity, failed), address);
        QCOMPARE(ConnectionFigures::addressDetail(entity, failed), detail);
    }
};

QTEST_MAIN(TestConnectionFigures)
#include "tst_connection_figures.moc"
