#include "core/theme/theme_colors.h"
#include "features/speed_test/presentation/widgets/speed_gauge_painter.h"

#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
const QColor backdrop(1, 2, 3);

// The gauge as a window shows it, on `backdrop`: the axis with the range and needle items
// over it.
QImage render(SpeedGaugePainter& gauge)
{
    QQuickWindow window;
    window.setColor(backdrop);
    window.resize(300, 280);
    gauge.setParentItem(window.contentItem());
    gauge.setSize(QSizeF(300, 280));
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    gauge.setParentItem(nullptr);
    return image;
}

// The point on the axis line at `value`, in the 300 x 280 gauge.
QPoint onAxis(double value)
{
    const double radius = 0.95 * 140;
    const double middle = radius * (1 - 0.09 / 2);
    const double a = SpeedGaugePainter::angleFor(value) * M_PI / 180;
    return QPoint(int(std::lround(150 + std::cos(a) * middle)), int(std::lround(140 + std::sin(a) * middle)));
}

QColor mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share, a.greenF() + (b.greenF() - a.greenF()) * share,
                            a.blueF() + (b.blueF() - a.blueF()) * share);
}

bool close(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40
        && std::abs(qBlue(a) - b.blue()) < 40;
}
} // namespace

class TestSpeedGauge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void needleStaysOnTheAxis_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("needle");
        QTest::addColumn<double>("angle");
        QTest::newRow("zero") << 0.0 << 0.0 << 150.0;
        QTest::newRow("middle") << 50.0 << 50.0 << 270.0;
        QTest::newRow("end") << 100.0 << 100.0 << 390.0;
        QTest::newRow("past the end") << 250.0 << 100.0 << 390.0;
        QTest::newRow("below zero") << -3.0 << 0.0 << 150.0;
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 150.0;
    }
    void needleStaysOnTheAxis()
    {
        QFETCH(double, value);
        SpeedGaugePainter gauge;
        gauge.setValue(value);
        QTEST(gauge.needleValue(), "needle");
        QTEST(SpeedGaugePainter::angleFor(value), "angle");
        if (!std::isnan(value))
            QCOMPARE(gauge.value(), value); // the figure itself is kept
    }

    void needleEasesOverASecond_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("start") << qint64(0) << 20.0 << 20.0;
        QTest::newRow("early, already well under way") << qint64(250) << 35.0 << 50.0;
        QTest::newRow("half") << qint64(500) << 55.0 << 70.0;
        QTest::newRow("near the end") << qint64(900) << 78.0 << 80.0;
        QTest::newRow("done") << qint64(1000) << 80.0 << 80.0;
        QTest::newRow("later") << qint64(5000) << 80.0 << 80.0;
    }
    void needleEasesOverASecond()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(double, low);
        QFETCH(double, high);
        const double v = SpeedGaugePainter::eased(20, 80, elapsedMs);
        QVERIFY2(v >= low && v <= high, qPrintable(QString::number(v)));
    }

    // Without motion the needle is drawn at each figure at once; with it, a figure starts
    // an easing and the needle is not there yet.
    void needleJumpsWithoutMotion()
    {
        SpeedGaugePainter gauge;
        gauge.setValue(42);
        QCOMPARE(gauge.shownValue(), 42.0);
        gauge.setAnimated(true);
        gauge.setValue(90);
        QCOMPARE(gauge.needleValue(), 90.0);
        QVERIFY(gauge.shownValue() < 90);
        gauge.setAnimated(false); // window hidden: the needle lands, the frames stop
        QCOMPARE(gauge.shownValue(), 90.0);
    }

    // A figure that would move the needle by less than a fraction of a pixel is drawn at
    // once, with no easing steps; a visible move still eases.
    void invisibleMoveIsDrawnAtOnce()
    {
        SpeedGaugePainter gauge;
        gauge.setSize(QSizeF(300, 280));
        gauge.setValue(40);
        gauge.setAnimated(true);
        gauge.setValue(40.01);
        QCOMPARE(gauge.shownValue(), 40.01);
        gauge.setValue(60);
        QVERIFY(gauge.shownValue() < 60);
        QTRY_COMPARE(gauge.shownValue(), 60.0);
    }

    // 250 Mbps draws exactly what 100 does: range and needle pinned at the end.
    void valuePastTheEndDrawsLikeTheEnd()
    {
        SpeedGaugePainter atEnd;
        atEnd.setColors(ThemeColors::dark());
        atEnd.setValue(100);
        SpeedGaugePainter past;
        past.setColors(ThemeColors::dark());
        past.setValue(250);
        QCOMPARE(render(past), render(atEnd));
    }

    // The range fills the axis from 0 to the value, from accent towards accentAlt; beyond
    // the value the track shows.
    void rangeFillsUpToTheValue_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void rangeFillsUpToTheValue()
    {
        QFETCH(bool, dark);
        const ThemeColors& colors = dark ? ThemeColors::dark() : ThemeColors::light();
        SpeedGaugePainter gauge;
        gauge.setColors(colors);
        gauge.setValue(60);
        const QImage image = render(gauge);
        QVERIFY(close(image.pixel(onAxis(3)), colors.accent));
        QVERIFY(close(image.pixel(onAxis(85)), colors.accentTrack));
        // The range is drawn in pieces; it ends at the value wherever that falls, also on
        // the border between two pieces (each an eighth of the axis), and moves with it.
        for (const double value : {5.0, 12.5, 40.0, 62.5, 97.0}) {
            gauge.setValue(value);
            const QImage at = render(gauge);
            QVERIFY2(close(at.pixel(onAxis(value - 2.5)), mix(colors.accent, colors.accentAlt, (value - 2.5) / 100)),
                     qPrintable(QString::number(value)));
            if (value + 3 < 100)
                QVERIFY2(close(at.pixel(onAxis(value + 3)), colors.accentTrack), qPrintable(QString::number(value)));
        }
        // Centre knob: accent.
        QVERIFY(close(image.pixel(150, 140), colors.accent));
        // The open bottom of the gauge stays empty.
        QCOMPARE(image.pixelColor(150, 275), backdrop);
    }
};

QTEST_MAIN(TestSpeedGauge)
#include "tst_speed_gauge.moc"
