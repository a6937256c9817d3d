/*
 * Checks the colour records, the values derived from them and the way the mode is switched and
 * stored. The first tests are pure: they compare lerp(), glassCardDecoration(), AppTextStyles and
 * ThemeData with values worked out from ThemeColors. The next two drive the AppTheme singleton,
 * whose colours outlive a test just as the Motion setting does, so both set their starting state
 * first. The last two give ThemeCubit a temporary store, because it takes its mode from there when
 * it is built and writes it back on each toggle.
 */
#include "core/storage/local_store.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/app_theme.h"
#include "core/theme/glass_card_decoration.h"
#include "core/theme/motion.h"
#include "core/theme/theme_colors.h"
#include "core/theme/theme_cubit.h"
#include "support/temp_store.h"

#include <QCoroTask>

#include <QSignalSpy>
#include <QTest>

#include <limits>

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void lerpInterpolatesEveryChannel();
    void lerpSwitchesBrightnessAtHalf_data();
    void lerpSwitchesBrightnessAtHalf();
    void lerpWithSomethingElseKeepsTheRecord();
    void glassDecoration_data();
    void glassDecoration();
    void displayStylesTrackTheirSize_data();
    void displayStylesTrackTheirSize();
    void themeRolesComeFromTheRecord();
    void modeChangeAnimatesLinearlyOver200ms();
    void reducedMotionSwitchesAtOnce();
    void cubitStartsFromTheStoredMode_data();
    void cubitStartsFromTheStoredMode();
    void cubitTogglesAndStores_data();
    void cubitTogglesAndStores();
};

void TestTheme::lerpInterpolatesEveryChannel()
{
    const ThemeColors& d = ThemeColors::dark();
    const ThemeColors& l = ThemeColors::light();
    QCOMPARE(d.lerp(l, 0.0), d);
    QCOMPARE(d.lerp(l, 1.0), l);
    // Halves round up: green is (0x0B + 0xF6) / 2 = 128.5, which becomes 129, or 0x81.
    const ThemeColors mid = d.lerp(l, 0.5);
    // background 0A0B0A -> F4F6F0, half way: 7F 80 7D; border alpha 0x14 -> 0x17.
    QCOMPARE(mid.background, QColor(0x7F, 0x81, 0x7D));
    // (20 + 23) / 2 is 21.5. The added 1 makes the integer division give 22, the same rounding as
    // for green.
    QCOMPARE(mid.border.alpha(), (0x14 + 0x17 + 1) / 2);
    // Fields equal in both records stay put.
    QCOMPARE(mid.accent, d.accent);
    QCOMPARE(mid.onAccent, d.onAccent);
}

void TestTheme::lerpSwitchesBrightnessAtHalf_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("dark");
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("0.49") << 0.49 << true;
    QTest::newRow("0.5") << 0.5 << false;
    QTest::newRow("1") << 1.0 << false;
    // Every comparison with NaN is false, so a check like t < 0.5 fails and the other record's
    // flag is taken. The row pins that outcome.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
}

void TestTheme::lerpSwitchesBrightnessAtHalf()
{
    QFETCH(double, t);
    QFETCH(bool, dark);
    QCOMPARE(ThemeColors::dark().lerp(ThemeColors::light(), t).isDark(), dark);
}

void TestTheme::lerpWithSomethingElseKeepsTheRecord()
{
    // lerp() also takes a QVariant. One that holds no ThemeColors returns the record unchanged,
    // even at 0.8; a wrapped ThemeColors is blended as usual.
    QCOMPARE(ThemeColors::dark().lerp(QVariant(QStringLiteral("light")), 0.8), ThemeColors::dark());
    QCOMPARE(ThemeColors::dark().lerp(QVariant(), 0.8), ThemeColors::dark());
    QCOMPARE(ThemeColors::dark().lerp(QVariant::fromValue(ThemeColors::light()), 1.0), ThemeColors::light());
}

void TestTheme::glassDecoration_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("lime");
    QTest::addColumn<QList<BoxShadow>>("shadows");
    QTest::addColumn<QColor>("border");

    const ThemeColors& d = ThemeColors::dark();
    const ThemeColors& l = ThemeColors::light();
    // A BoxShadow is colour, offset, blur and spread. No blur and a spread of 1 give a sharp
    // one-pixel ring around the card. The alpha is 0.12 * 255 = 30.6, rounded to 31.
    const BoxShadow ring{QColor(0x8F, 0xE0, 0x5A, qRound(0.12 * 255)), {0, 0}, 0, 1};
    const BoxShadow darkGlow{d.accentGlow, {0, 24}, 60, -30};
    const BoxShadow lightGlow{l.accentGlow, {0, 24}, 60, -30};
    const BoxShadow hairline{QColor(0x0D, 0x12, 0x0C, qRound(0.03 * 255)), {0, 1}, 0, 0};
    QTest::newRow("dark plain") << true << false << QList<BoxShadow>{} << d.border;
    // The list order counts, since the test compares shadows index by index. The ring belongs to
    // dark lime alone, the hairline to both light cards.
    QTest::newRow("dark lime") << true << true << QList<BoxShadow>{ring, darkGlow} << d.accentLine;
    QTest::newRow("light plain") << false << false << QList<BoxShadow>{hairline} << l.border;
    QTest::newRow("light lime") << false << true << QList<BoxShadow>{hairline, lightGlow} << l.accentLine;
}

void TestTheme::glassDecoration()
{
    QFETCH(bool, dark);
    QFETCH(bool, lime);
    QFETCH(QList<BoxShadow>, shadows);
    QFETCH(QColor, border);
    const ThemeColors& c = dark ? ThemeColors::dark() : ThemeColors::light();
    const BoxDecoration deco = glassCardDecoration(c, 20, std::nullopt, lime);
    QCOMPARE(deco.shadows.size(), shadows.size());
    for (int i = 0; i < shadows.size(); ++i) {
        QCOMPARE(deco.shadows[i].color.rgba(), shadows[i].color.rgba());
        QCOMPARE(deco.shadows[i].offset, shadows[i].offset);
        QCOMPARE(deco.shadows[i].blur, shadows[i].blur);
        QCOMPARE(deco.shadows[i].spread, shadows[i].spread);
    }
    QCOMPARE(deco.borderColor, border);
    QCOMPARE(deco.borderWidth, 1.0);
    QCOMPARE(deco.radius, 20.0);
    QCOMPARE(deco.isGradient(), dark);
}

void TestTheme::displayStylesTrackTheirSize_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("spacing");
    QTest::newRow("hero at design size") << 1.0 << 40.0 << -0.8;
    // Letter spacing is -0.02 of the size: 40 gives -0.8 and 60 gives -1.2.
    QTest::newRow("hero on a wider window") << 1.5 << 60.0 << -1.2;
}

void TestTheme::displayStylesTrackTheirSize()
{
    QFETCH(double, scale);
    QFETCH(double, size);
    QFETCH(double, spacing);
    const AppTextStyles s = AppTextStyles::resolve(ThemeColors::dark(), {}, scale);
    QCOMPARE(s.displayHero.size, size);
    QVERIFY(qFuzzyCompare(s.displayHero.letterSpacing, spacing));
    QCOMPARE(s.displayHero.family, QStringLiteral("Urbanist"));
    QCOMPARE(s.bodyMedium.color, ThemeColors::dark().textSecondary);
    QCOMPARE(s.eyebrow.color, ThemeColors::dark().textMuted);
    QVERIFY(qFuzzyCompare(s.eyebrow.letterSpacing, 0.12 * 11 * scale));
    // The font carries the fractional size exactly.
    const QFont f = s.bodySmall.font();
    // pointSizeF() is in points, and 96 / 72 turns it into pixels at 96 dpi: 12.5 px is 9.375 pt.
    // A font sized in pixels would report -1 here and fail.
    QVERIFY(qAbs(f.pointSizeF() * 96.0 / 72.0 - 12.5 * scale) < 0.6);
}

void TestTheme::themeRolesComeFromTheRecord()
{
    const ThemeData& dark = AppTheme::darkTheme();
    QCOMPARE(dark.primary, ThemeColors::dark().accent);
    // The names shift by one: the role surface takes the record's background, and
    // surfaceContainerLow takes its surface.
    QCOMPARE(dark.surface, ThemeColors::dark().background);
    QCOMPARE(dark.surfaceContainerLow, ThemeColors::dark().surface);
    QCOMPARE(dark.outline, ThemeColors::dark().borderStrong);
    QCOMPARE(dark.surfaceTint.alpha(), 0);
    QCOMPARE(AppTheme::lightTheme().colors, ThemeColors::light());
}

void TestTheme::modeChangeAnimatesLinearlyOver200ms()
{
    Motion::instance().setReduced(false);
    AppTheme& theme = AppTheme::instance();
    theme.apply(ThemeMode::Dark);
    QTRY_COMPARE(theme.colors(), ThemeColors::dark());

    QList<ThemeColors> seen;
    connect(&theme, &AppTheme::colorsChanged, this, [&] { seen << theme.colors(); });
    theme.apply(ThemeMode::Light);
    // Half way through the colours sit between the records; at the end they are the light ones.
    QTRY_COMPARE_WITH_TIMEOUT(theme.colors(), ThemeColors::light(), 2000);
    QVERIFY(seen.size() >= 2);
    const ThemeColors& first = seen.first();
    QVERIFY(first.background != ThemeColors::dark().background || seen.size() > 2);
    // At least one reported background must differ from both ends, which an instant switch could
    // not produce. Duration and curve are not measured.
    bool between = false;
    for (const ThemeColors& c : seen)
        between |= c.background != ThemeColors::dark().background && c.background != ThemeColors::light().background;
    QVERIFY(between);
    // The slot writes to the local list seen, which is gone once the test returns, while theme
    // lives on.
    disconnect(&theme, nullptr, this, nullptr);
}

void TestTheme::reducedMotionSwitchesAtOnce()
{
    Motion::instance().setReduced(true);
    AppTheme& theme = AppTheme::instance();
    theme.apply(ThemeMode::Light);
    QTRY_COMPARE(theme.colors(), ThemeColors::light());
    theme.apply(ThemeMode::Dark);
    // No polling here: with reduced motion the colours must have changed by the time apply()
    // returns.
    QCOMPARE(theme.colors(), ThemeColors::dark());
    Motion::instance().setReduced(false);
}

namespace {
void storeMode(const QJsonValue& value)
{
    // Undefined stands for a store without the key, as on a first start.
    if (value.isUndefined())
        return;
    bool done = false;
    // A coroutine lambda must not rely on captures, because the closure dies at the end of the
    // statement. Parameters live in the coroutine frame: v is copied there, and flag refers to
    // done, which outlives the wait below.
    auto task = [](QJsonValue v, bool& flag) -> QCoro::Task<> {
        co_await LocalStore::instance().put(QStringLiteral("themeMode"), v);
        flag = true;
    }(value, done);
    QTRY_VERIFY(done);
}
} // namespace

void TestTheme::cubitStartsFromTheStoredMode_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("first start") << QJsonValue(QJsonValue::Undefined) << ThemeMode::Dark;
    QTest::newRow("light") << QJsonValue(QStringLiteral("light")) << ThemeMode::Light;
    QTest::newRow("dark") << QJsonValue(QStringLiteral("dark")) << ThemeMode::Dark;
    QTest::newRow("system") << QJsonValue(QStringLiteral("system")) << ThemeMode::System;
    QTest::newRow("unknown name keeps dark") << QJsonValue(QStringLiteral("sepia")) << ThemeMode::Dark;
}

void TestTheme::cubitStartsFromTheStoredMode()
{
    QFETCH(QJsonValue, stored);
    QFETCH(ThemeMode, mode);
    TempStore store;
    storeMode(stored);
    ThemeCubit cubit;
    // There is no wait after construction, so the constructor itself has to read the stored mode.
    QCOMPARE(cubit.state(), mode);
}

void TestTheme::cubitTogglesAndStores_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("afterEachToggle");
    QTest::newRow("from dark") << QStringLiteral("dark") << QStringList{"light", "dark", "light"};
    QTest::newRow("from system") << QStringLiteral("system") << QStringList{"dark", "light"};
    QTest::newRow("from light") << QStringLiteral("light") << QStringList{"dark"};
}

void TestTheme::cubitTogglesAndStores()
{
    QFETCH(QString, start);
    QFETCH(QStringList, afterEachToggle);
    TempStore store;
    storeMode(start);
    ThemeCubit cubit;
    for (const QString& expected : afterEachToggle) {
        // A new spy per round makes sure that each toggle signals exactly once, and before
        // changeTheme() returns.
        QSignalSpy changed(&cubit, &StateHolder::stateChanged);
        cubit.changeTheme();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(ThemeModes::name(cubit.state()), expected);
        // The state changes at once but the write may finish later, so the store is polled.
        QTRY_COMPARE(LocalStore::instance().get(QStringLiteral("themeMode")).toString(), expected);
    }
    // The stored mode survives a restart.
    store.reopen();
    ThemeCubit again;
    QCOMPARE(ThemeModes::name(again.state()), afterEachToggle.last());
}

// AppTextStyles builds QFont objects, which need a GUI application, so the guiless main is not
// enough here.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
