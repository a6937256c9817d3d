// The connect button's clocks, dot paths and look, driven by hand: no animation runs.
#include "core/theme/theme_colors.h"
#include "widgets/brand/orbit/orbit_layer.h"
#include "widgets/brand/orbit/orbit_look.h"
#include "widgets/brand/orbit/orbit_motion.h"

#include <QSignalSpy>
#include <QTest>

// Covers three parts that can be tested without a window: OrbitMotion turns elapsed milliseconds
// into spin, ping and halo, OrbitLayer turns a spin angle into dot positions, and OrbitLook turns
// the button's state into colours, widths and scale. Time is passed in through advance(), so the
// expected values are exact fractions of a period.
class TestOrbitButton : public QObject {
    Q_OBJECT
private slots:
    void clocksAdvance_data()
    {
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("spin");
        QTest::addColumn<double>("ping");
        QTest::addColumn<double>("halo");
        QTest::addColumn<int>("stepMs");
        // One turn takes 60 s, so 15 s give 360 * 15 / 60 = 90 degrees. Ping and halo stay at 0
        // unless the button is alive.
        QTest::newRow("idle spins only") << false << false << 15000 << 90.0 << 0.0 << 0.0 << OrbitMotion::idleStepMs;
        // The ping period is 4000 ms here: 1200 / 4000 = 0.3.
        QTest::newRow("connected") << true << false << 1200 << 7.2 << 0.3 << 0.5 << OrbitMotion::aliveStepMs;
        // Busy shortens the ping period to 1800 ms, so 600 ms give a third, and the halo gets to
        // 0.5 in half the time. The spin keeps its pace: 360 * 600 / 60000 = 3.6 degrees.
        QTest::newRow("busy is faster") << true << true << 600 << 3.6 << 1.0 / 3 << 0.5 << OrbitMotion::aliveStepMs;
        // 60 s are one turn and 15 ping periods. The clocks must land on 0 itself; a value just
        // short of a full period would fail the comparison.
        QTest::newRow("a whole period wraps")
            << true << false << 60000 << 0.0 << 0.0 << 0.0 << OrbitMotion::aliveStepMs;
    }
    void clocksAdvance()
    {
        QFETCH(bool, alive);
        QFETCH(bool, busy);
        QFETCH(int, ms);
        OrbitMotion motion;
        motion.setAlive(alive);
        motion.setBusy(busy);
        motion.setAllowed(true);
        motion.advance(ms);
        QFETCH(double, spin);
        QFETCH(double, ping);
        QFETCH(double, halo);
        QFETCH(int, stepMs);
        QVERIFY(qAbs(motion.spin() - spin) < 1e-6);
        QVERIFY(qAbs(motion.ping() - ping) < 1e-6);
        QVERIFY(qAbs(motion.halo() - halo) < 1e-6);
        QCOMPARE(motion.stepMs(), stepMs);
    }

    // Reduced motion or a hidden window: everything stays where it is, and starting again
    // goes on from there.
    void stillWhileNotAllowed()
    {
        OrbitMotion motion;
        motion.setAlive(true);
        motion.setAllowed(true);
        // A quarter of the 4000 ms ping period, so ping stands at 0.25 when the clocks are halted.
        motion.advance(1000);
        motion.setAllowed(false);
        QVERIFY(!motion.running());
        const double spin = motion.spin();
        const double ping = motion.ping();
        motion.advance(5000);
        QCOMPARE(motion.spin(), spin);
        QCOMPARE(motion.ping(), ping);
        motion.setAllowed(true);
        motion.advance(1000);
        // 0.25 from before the halt plus 0.25 from now. Had the 5000 ms in between counted, ping
        // would be at 0.75.
        QVERIFY(qAbs(motion.ping() - 0.5) < 1e-6);
    }

    // Leaving the alive look stops ping and halo at 0 at once; a change of period keeps the
    // phase.
    void rhythmFollowsTheLook()
    {
        OrbitMotion motion;
        motion.setAllowed(true);
        motion.setAlive(true);
        motion.setBusy(true);
        motion.advance(900);
        QVERIFY(qAbs(motion.ping() - 0.5) < 1e-6);
        // Back to the 4000 ms period with the phase kept. Working ping out again from the 900 ms
        // elapsed would make it jump from 0.5 to 0.225.
        motion.setBusy(false);
        QVERIFY(qAbs(motion.ping() - 0.5) < 1e-6);
        // 400 / 4000 adds 0.1 at the slower pace.
        motion.advance(400);
        QVERIFY(qAbs(motion.ping() - 0.6) < 1e-6);
        // Created only now, so it counts just the signal caused by leaving the alive look and none
        // from the steps above.
        QSignalSpy pings(&motion, &OrbitMotion::pingChanged);
        motion.setAlive(false);
        QCOMPARE(pings.count(), 1);
        QCOMPARE(motion.ping(), 0.0);
        QCOMPARE(motion.halo(), 0.0);
        motion.advance(1000);
        QCOMPARE(motion.ping(), 0.0);
    }

    // Each dot turns about the centre at its own speed and is back after its own turn.
    void dotsTurnAboutTheCentre_data()
    {
        // fullTurnSpin is how far the shared spin angle must go for this dot to complete one turn.
        // The spin covers 360 degrees in 60 s, so a dot that needs 36 s is back after 360 * 36 /
        // 60 = 216 degrees.
        QTest::addColumn<int>("dot");
        QTest::addColumn<double>("fullTurnSpin");
        QTest::newRow("first") << 0 << 360.0 * 36 / 60;
        QTest::newRow("second") << 1 << 360.0 * 52 / 60;
        QTest::newRow("third") << 2 << 360.0 * 44 / 60;
        QTest::newRow("fourth") << 3 << 360.0;
    }
    void dotsTurnAboutTheCentre()
    {
        QFETCH(int, dot);
        QFETCH(double, fullTurnSpin);
        const QSizeF canvas(320, 320);
        const OrbitLayer::DotShape& shape = OrbitLayer::dotShapes.at(std::size_t(dot));
        const QPointF start = OrbitLayer::dotCentre(dot, 0, canvas);
        // Shapes store their position as a fraction of the canvas, so at spin 0 a dot sits at that
        // fraction of 320.
        QVERIFY(qAbs(start.x() - shape.x * 320) < 1e-9 && qAbs(start.y() - shape.y * 320) < 1e-9);
        const QPointF back = OrbitLayer::dotCentre(dot, fullTurnSpin, canvas);
        QVERIFY(qAbs(back.x() - start.x()) < 1e-6 && qAbs(back.y() - start.y()) < 1e-6);
        // Half a turn must mirror the dot through the canvas centre at (160, 160), so x 40 would
        // become 280. This pins down the centre of rotation, which coming back after a full turn
        // does not.
        const QPointF half = OrbitLayer::dotCentre(dot, fullTurnSpin / 2, canvas);
        QVERIFY(qAbs(half.x() - (320 - start.x())) < 1e-6 && qAbs(half.y() - (320 - start.y())) < 1e-6);
    }

    void look_data()
    {
        const ThemeColors& c = ThemeColors::dark();
        QTest::addColumn<double>("connectedness");
        QTest::addColumn<double>("highlight");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<double>("ringWidth");
        QTest::addColumn<double>("intensity");
        QTest::addColumn<QColor>("glyph");
        QTest::newRow("idle") << 0.0 << 0.0 << false << false << false << 1.0 << c.borderStrong << 1.0 << 0.35
                              << c.textPrimary;
        QTest::newRow("hovered") << 0.0 << 1.0 << false << false << false << 1.05 << c.accentLine << 1.0 << 0.35
                                 << c.textPrimary;
        // Pressing takes 0.02 off the hovered scale of 1.05 and leaves the ring alone.
        QTest::newRow("hovered and pressed")
            << 0.0 << 1.0 << false << false << true << 1.03 << c.accentLine << 1.0 << 0.35 << c.textPrimary;
        // Highlight is on as well, but focus wins: the ring takes accentText instead of accentLine
        // and doubles in width.
        QTest::newRow("keyboard focus") << 0.0 << 1.0 << false << true << false << 1.05 << c.accentText << 2.0 << 0.35
                                        << c.textPrimary;
        // Busy shows the hover ring colour without any highlight, and does not enlarge the core.
        QTest::newRow("busy") << 0.0 << 0.0 << true << false << false << 1.0 << c.accentLine << 1.0 << 0.8
                              << c.textPrimary;
        QTest::newRow("connected") << 1.0 << 0.0 << false << false << false << 1.0 << c.borderStrong << 1.0 << 1.0
                                   << c.onAccent;
    }
    void look()
    {
        QFETCH(double, connectedness);
        QFETCH(double, highlight);
        QFETCH(bool, busy);
        QFETCH(bool, focused);
        QFETCH(bool, pressed);
        OrbitLook look;
        look.setColors(ThemeColors::dark());
        look.setConnectedness(connectedness);
        look.setHighlight(highlight);
        look.setBusy(busy);
        look.setFocused(focused);
        look.setPressed(pressed);
        QFETCH(double, scale);
        QFETCH(QColor, ring);
        QFETCH(double, ringWidth);
        QFETCH(double, intensity);
        QFETCH(QColor, glyph);
        QVERIFY(qAbs(look.coreScale() - scale) < 1e-9);
        // Compares 8-bit values, because QColor's own equality looks at 16-bit channels, where a
        // mixed colour can differ invisibly.
        QCOMPARE(look.ringColor().rgba(), ring.rgba());
        QCOMPARE(look.ringWidth(), ringWidth);
        QVERIFY(qAbs(look.intensity() - intensity) < 1e-9);
        QCOMPARE(look.glyphColor().rgba(), glyph.rgba());
        QCOMPARE(look.coreTop().rgba(),
                 OrbitLook::mix(ThemeColors::dark().coreTop, ThemeColors::dark().accent, connectedness).rgba());
    }
};

QTEST_MAIN(TestOrbitButton)
#include "tst_orbit_button.moc"
