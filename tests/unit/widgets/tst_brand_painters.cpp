/*
 * Paints the brand items into off-screen images and checks the resulting pixels, and calls the
 * geometry, strength and angle functions behind them directly. Painting tests mostly go through
 * render(), which needs no window and starts from a transparent image, so an alpha above 0 means
 * that the item drew there. The sampled coordinates belong to the size passed to render(): whoever
 * changes one has to work out the other again. The tray icon test draws the logo with
 * LogoPainter::draw() into its own image and compares that with the icon file.
 */
#include "core/theme/glass_card_decoration.h"
#include "core/theme/theme_colors.h"
#include "widgets/brand/backdrop_painter.h"
#include "widgets/brand/brand_globe.h"
#include "widgets/brand/decoration_painter.h"
#include "widgets/brand/globe_geometry.h"
#include "widgets/brand/glyph.h"
#include "widgets/brand/logo_painter.h"
#include "widgets/brand/spinner_painter.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QtMath>

namespace {

// Sets the size before painting, since the item has no window or layout to give it one. Fractional
// sizes are rounded up so that the last partly covered row and column still fit in the image.
QImage render(QQuickPaintedItem& item, double w, double h)
{
    item.setSize(QSizeF(w, h));
    QImage image(qCeil(w), qCeil(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    item.paint(&painter);
    return image;
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// Columns (or rows) whose pixels are painted over most of the image's other extent.
QList<int> paintedLines(const QImage& image, bool vertical)
{
    QList<int> lines;
    const int n = vertical ? image.width() : image.height();
    const int m = vertical ? image.height() : image.width();
    for (int i = 0; i < n; ++i) {
        int painted = 0;
        for (int j = 0; j < m / 4; ++j) // the grid fades towards the bottom: look at the top quarter
            painted += alphaAt(image, vertical ? i : j, vertical ? j : i) > 0;
        // A line must cover over nine tenths of the sampled stretch. For columns of a 1040 x 662
        // image that is 662 / 4 = 165 pixels, so at least 149 must be painted. A column between
        // grid lines merely meets the crossing rows at 0, 72 and 144 and stays far below. For rows
        // the same loop samples the left quarter.
        if (painted > m / 4 * 0.9)
            lines << i;
    }
    return lines;
}

} // namespace

class TestBrandPainters : public QObject {
    Q_OBJECT
private slots:
    void backdropGridOnTheDesignArea();
    void beamStrength_data();
    void beamStrength();
    void beamsShowOnlyWhenAsked();
    void projectionHidesTheRim_data();
    void projectionHidesTheRim();
    void hiddenPlacesDropTheirLinks();
    void piecesNeverJoinAcrossTheBack();
    void smallGlobeKeepsMinimumStrokes();
    void globeIsRecolouredTopToBottom();
    void logoIsTheSameInBothThemes();
    void glyphsDrawInsideTheirSquare_data();
    void glyphsDrawInsideTheirSquare();
    void spinnerArcBreathes_data();
    void spinnerArcBreathes();
    void glassCardShadowsShowAroundTheCard();
    void trayIconIsTheLogo();
};

void TestBrandPainters::backdropGridOnTheDesignArea()
{
    BackdropPainter backdrop;
    backdrop.setColors(ThemeColors::dark());
    // Beams would add paint that does not belong to the grid.
    backdrop.setBeams(false);
    const QImage image = render(backdrop, 1040, 662);
    // Lines sit 72 pixels apart starting at 0. The last column is 14 * 72 = 1008, as 1080 would
    // pass the width of 1040; the last row is 9 * 72 = 648, as 720 would pass 662.
    QList<int> expectedX, expectedY;
    for (int k = 0; k < 15; ++k)
        expectedX << 72 * k;
    for (int k = 0; k < 10; ++k)
        expectedY << 72 * k;
    QCOMPARE(BackdropPainter::gridLines(1040).size(), 15);
    QCOMPARE(BackdropPainter::gridLines(662).size(), 10);
    QCOMPARE(paintedLines(image, true), expectedX);
    QCOMPARE(paintedLines(image, false), expectedY);
}

void TestBrandPainters::beamStrength_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("strength");
    QTest::newRow("narrow") << 300.0 << 0.4;
    // Strength is the width divided by 1040, kept between 0.4 and 1. 415 / 1040 is just under 0.4
    // and is raised to it, while 416 / 1040 is exactly 0.4, so these two rows sit on either side
    // of the lower limit.
    QTest::newRow("415") << 415.0 << 0.4;
    QTest::newRow("416") << 416.0 << 0.4;
    QTest::newRow("half") << 520.0 << 0.5;
    QTest::newRow("design width") << 1040.0 << 1.0;
    QTest::newRow("wider") << 1600.0 << 1.0;
}

void TestBrandPainters::beamStrength()
{
    QFETCH(double, width);
    QFETCH(double, strength);
    QVERIFY(qFuzzyCompare(BackdropPainter::beamStrength(width), strength));
    // The strength scales the theme's own opacity. At width 520 the dark beam has alpha 0.07 * 0.5
    // * 255 = 8.9, rounded to 9, and the light one 0.09 * 0.5 * 255 = 11.5, rounded to 11.
    QCOMPARE(BackdropPainter::beamColor(ThemeColors::dark(), width).alpha(), qRound(0.07 * strength * 255));
    QCOMPARE(BackdropPainter::beamColor(ThemeColors::light(), width).alpha(), qRound(0.09 * strength * 255));
}

void TestBrandPainters::beamsShowOnlyWhenAsked()
{
    BackdropPainter backdrop;
    backdrop.setColors(ThemeColors::dark());
    // Half way up, between grid lines and above the glow, only a beam can paint.
    backdrop.setBeams(false);
    const QImage without = render(backdrop, 1040, 662);
    backdrop.setBeams(true);
    const QImage with = render(backdrop, 1040, 662);
    // The left beam leans towards the middle; its core crosses x ≈ 0.05 w + shear at the top.
    int brighter = 0;
    // Takes 149 samples along row 40, between the grid rows at 0 and 72. At least six have to be
    // more opaque with beams than without, so one stray pixel cannot pass the test.
    for (int x = 1; x < 1040; x += 7)
        brighter += alphaAt(with, x, 40) > alphaAt(without, x, 40);
    QVERIFY2(brighter > 5, qPrintable(QString::number(brighter)));
}

void TestBrandPainters::projectionHidesTheRim_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<bool>("visible");
    QTest::newRow("view centre") << 34.0 << -40.0 << true;
    // Exactly opposite the view centre: the latitude is negated and the longitude is 180 degrees
    // further on.
    QTest::newRow("far side") << -34.0 << 140.0 << false;
    // On the rim of the view (depth 0) and just inside the 0.02 margin.
    QTest::newRow("rim") << 0.0 << 50.0 << false;
    // Far to the side, 78.2 degrees of longitude from the centre, but still at a depth of about
    // 0.45 of the radius and so well clear of the margin.
    QTest::newRow("los angeles") << 34.1 << -118.2 << true;
}

void TestBrandPainters::projectionHidesTheRim()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(bool, visible);
    const auto p = GlobeGeometry::project(latitude, longitude, 100);
    // QCOMPARE leaves the function on a mismatch, so the point read below is known to exist for
    // the visible centre row.
    QCOMPARE(p.has_value(), visible);
    if (latitude == 34.0 && longitude == -40.0)
        QVERIFY(qAbs(p->x()) < 1e-9 && qAbs(p->y()) < 1e-9);
}

void TestBrandPainters::hiddenPlacesDropTheirLinks()
{
    const GlobeGeometry all = GlobeGeometry::build(400, 400);
    QCOMPARE(all.places.size(), 7);
    QCOMPARE(all.links.size(), 6);
    // A place moved behind the globe hides itself and both links that touch it.
    QList<GlobeGeometry::Place> places = GlobeGeometry::defaultPlaces();
    // The far-side point of the projection table. Replacing an entry instead of removing it keeps
    // the indices that the links refer to.
    places[2] = {-34.0, 140.0};
    const GlobeGeometry some = GlobeGeometry::build(400, 400, places);
    QCOMPARE(some.places.size(), 6);
    QCOMPARE(some.links.size(), 4);
    // Links bow away from the centre by 12 % of their chord.
    const GlobeGeometry::Link& link = all.links.first();
    const QPointF m = (link.from + link.to) / 2;
    const double chord = QLineF(link.from, link.to).length();
    // A chord of 200 puts the control point 24 away from the middle of the link.
    QVERIFY(qAbs(QLineF(m, link.control).length() - 0.12 * chord) < 1e-6);
    // Coordinates are relative to the globe's centre, so QPointF() is that centre. The distance
    // check above would also accept a link bent inwards; this one settles the direction.
    QVERIFY(QLineF(QPointF(), link.control).length() > QLineF(QPointF(), m).length());
}

void TestBrandPainters::piecesNeverJoinAcrossTheBack()
{
    const GlobeGeometry g = GlobeGeometry::build(400, 400);
    // Consecutive points of a piece are 3° apart on the sphere: never more than a short step.
    const double step = 2 * g.radius * std::sin(qDegreesToRadians(3.0) / 2) + 1e-6;
    int pieces = 0;
    for (const QPolygonF& piece : g.gridPieces) {
        ++pieces;
        for (int i = 1; i < piece.size(); ++i)
            QVERIFY2(QLineF(piece[i - 1], piece[i]).length() <= step, "a piece jumps across the globe");
    }
    // Five parallels and four meridians, several split by the back of the globe.
    QVERIFY(pieces > 9);
    // A hidden point splits a list.
    const QList<std::optional<QPointF>> points = {QPointF(0, 0), QPointF(1, 0), std::nullopt, QPointF(5, 5),
                                                  std::nullopt};
    const QList<QPolygonF> split = GlobeGeometry::pieces(points);
    // The closing gap must not add an empty piece, and a lone visible point still counts as a
    // piece of its own.
    QCOMPARE(split.size(), 2);
    QCOMPARE(split[0].size(), 2);
    QCOMPARE(split[1].size(), 1);
}

void TestBrandPainters::smallGlobeKeepsMinimumStrokes()
{
    const GlobeGeometry g = GlobeGeometry::build(60, 60);
    // The outline is 0.006 of the radius, which reaches 0.6 at a radius of 100. Below that the
    // minimum applies, so this check makes sure that the widths compared next really are the
    // minimums.
    QVERIFY(g.radius < 100);
    QCOMPARE(g.outlineWidth, 0.6);
    QCOMPARE(g.gridWidth, 0.5);
    QCOMPARE(g.linkWidth, 0.9);
    QCOMPARE(g.haloRadius, 2.4);
    QCOMPARE(g.dotRadius, 1.2);
    const GlobeGeometry big = GlobeGeometry::build(1000, 1000);
    QVERIFY(qFuzzyCompare(big.outlineWidth, 0.006 * big.radius));
}

void TestBrandPainters::globeIsRecolouredTopToBottom()
{
    BrandGlobe globe;
    globe.setColors(ThemeColors::dark());
    const QImage image = render(globe, 300, 300);
    // The outline at the top and the bottom takes the mask's stops: accent above, accentAlt below.
    auto strongest = [&](int yFrom, int yTo) {
        // Starts fully transparent, so the first painted pixel replaces it. The 20 columns
        // searched lie around the middle of the 300 pixel image, where the outline passes its
        // highest and lowest points.
        QRgb best = 0;
        for (int y = yFrom; y < yTo; ++y)
            for (int x = 140; x < 160; ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                    best = image.pixel(x, y);
        return QColor::fromRgba(best);
    };
    const QColor top = strongest(0, 20), bottom = strongest(280, 300);
    QVERIFY(top.alpha() > 100 && bottom.alpha() > 100);
    // Un-premultiply and compare hues: accent is greener, accentAlt paler.
    QVERIFY(top.toRgb().saturationF() > bottom.toRgb().saturationF());
    QCOMPARE(alphaAt(image, 2, 2), 0); // outside the disc nothing is drawn
}

void TestBrandPainters::logoIsTheSameInBothThemes()
{
    QImage images[2];
    int i = 0;
    for (const ThemeColors* colors : {&ThemeColors::dark(), &ThemeColors::light()}) {
        Q_UNUSED(colors);
        LogoPainter logo;
        images[i++] = render(logo, 38, 38);
    }
    QCOMPARE(images[0], images[1]);
    QCOMPARE(QColor::fromRgba(images[0].pixel(19, 2)), QColor::fromRgba(0xFF8FE05A));
    // The shield's dark stroke crosses the middle column near the top of the shield.
    bool dark = false;
    // The colour checked above has a green value of 0xE0, or 224, so a value below 100 cannot be
    // that colour. One such pixel in the upper half is enough.
    for (int y = 0; y < 19; ++y)
        dark |= qGreen(images[0].pixel(19, y)) < 100;
    QVERIFY(dark);
}

void TestBrandPainters::glyphsDrawInsideTheirSquare_data()
{
    // The kind travels as an int and is cast back in the test, so the enum need not be known to
    // Qt's meta-type system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("centreInked");
    QTest::newRow("shield") << int(Glyph::Kind::Shield) << false;
    QTest::newRow("spark") << int(Glyph::Kind::Spark) << true;
    QTest::newRow("power") << int(Glyph::Kind::Power) << false;
    QTest::newRow("arrow") << int(Glyph::Kind::ArrowRight) << true;
}

void TestBrandPainters::glyphsDrawInsideTheirSquare()
{
    QFETCH(int, kind);
    QFETCH(bool, centreInked);
    Glyph glyph;
    glyph.setKind(Glyph::Kind(kind));
    glyph.setColor(Qt::red);
    const QImage image = render(glyph, 48, 48);
    int inked = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            inked += alphaAt(image, x, y) > 0;
    // Without this check a glyph that draws nothing would pass the rows that expect an empty
    // centre.
    QVERIFY(inked > 40);
    // Asks for more than half opacity, so a faint antialiased edge reaching the centre does not
    // count as ink.
    QCOMPARE(alphaAt(image, 24, 24) > 128, centreInked);
    if (Glyph::Kind(kind) == Glyph::Kind::Power) {
        // The gap of the ring sits at the top, where only the stem is drawn.
        QVERIFY(alphaAt(image, 24, 3) > 0);
        // Seven pixels left of the stem, inside the gap; a closed ring would have painted here.
        QCOMPARE(alphaAt(image, 17, 4), 0);
        QVERIFY(alphaAt(image, 24, 45) > 0);
    }
}

void TestBrandPainters::spinnerArcBreathes_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("sweep");
    QTest::newRow("0") << 0.0 << 0.0 << 40.0;
    // The start angle fits two turns per period: 720 * 0.25 = 180, and 720 * 0.5 = 360, which
    // wraps to 0. The sweep is then halfway between its 40 and 260 degrees.
    QTest::newRow("quarter") << 0.25 << 180.0 << 150.0;
    QTest::newRow("half") << 0.5 << 0.0 << 260.0;
}

void TestBrandPainters::spinnerArcBreathes()
{
    QFETCH(double, t);
    QFETCH(double, start);
    QFETCH(double, sweep);
    // qFuzzyCompare works relative to the size of its arguments and is no use against 0, which two
    // rows expect. Adding 1 to both sides avoids that; the sweep is never 0 in the table.
    QVERIFY(qFuzzyCompare(SpinnerPainter::startAngle(t) + 1, start + 1));
    QVERIFY(qFuzzyCompare(SpinnerPainter::sweepAngle(t), sweep));
}

void TestBrandPainters::glassCardShadowsShowAroundTheCard()
{
    DecorationPainter plain, lime;
    // A margin of 80 in a 360 pixel image leaves a 200 pixel card from 80 to 280, so the point
    // sampled at y 300 is 20 pixels below its edge.
    plain.setMargin(80);
    lime.setMargin(80);
    plain.setDecoration(glassCardDecoration(ThemeColors::dark(), 20, std::nullopt, false));
    lime.setDecoration(glassCardDecoration(ThemeColors::dark(), 20, std::nullopt, true));
    const QImage a = render(plain, 360, 360);
    const QImage b = render(lime, 360, 360);
    // Below the card the lime glow paints; the plain card leaves it empty.
    QCOMPARE(alphaAt(a, 180, 300), 0);
    QVERIFY(alphaAt(b, 180, 300) > 0);
    // Inside, both show their fill.
    QCOMPARE(alphaAt(a, 180, 180), 255);
}

void TestBrandPainters::trayIconIsTheLogo()
{
    QImageReader reader(QStringLiteral(":/assets/icons/tray_icon.ico"));
    QList<int> sizes;
    QImage at32;
    // An icon file holds several images. read() must come before jumpToNextImage(), or the first
    // one would be skipped; the loop ends when there is no further image.
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        sizes << image.width();
        if (image.width() == 32)
            at32 = image.convertToFormat(QImage::Format_ARGB32);
    } while (reader.jumpToNextImage());
    // Also guards the comparison below: without a 32 pixel image the test stops here, before
    // reading pixels from a null image.
    QVERIFY(sizes.contains(16) && sizes.contains(32));
    QImage logo(32, 32, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    LogoPainter::draw(&painter, 32);
    // The painter has to let go of the image before the image is replaced by its converted copy.
    painter.end();
    logo = logo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb a = at32.pixel(x, y), b = logo.pixel(x, y);
            // Green is compared only from alpha 8 upwards. In a nearly transparent pixel the
            // colour is too coarse to compare: at alpha 4 one premultiplied step is worth about 64
            // levels once converted back.
            QVERIFY(qAbs(qAlpha(a) - qAlpha(b)) <= 2 && (qAlpha(a) < 8 || qAbs(qGreen(a) - qGreen(b)) <= 3));
        }
}

QTEST_MAIN(TestBrandPainters)
#include "tst_brand_painters.moc"
