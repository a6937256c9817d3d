/*
 * Holds the colours in force and moves them from one record to the next. A mode from the followed
 * cubit goes to apply(), which sets the two ends and starts the animation; each tick mixes them
 * and hands the result to setColors(), which stores it and signals. Styles, theme data and
 * decorations are computed from the current colours at each call, so they shift along with a
 * running change.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"
#include "core/theme/glass_card_decoration.h"
#include "core/theme/motion.h"
#include "core/theme/screen_util.h"
#include "core/theme/theme_cubit.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QScreen>

AppTheme::AppTheme()
{
    _change.setDuration(changeDurationMs);
    // Linear progress makes t the elapsed share: after 100 of the 200 ms it is 0.5, where the
    // brightness switches too.
    _change.setEasingCurve(QEasingCurve::Linear);
    _change.setStartValue(0.0);
    _change.setEndValue(1.0);
    // The handler reads _from and _to at each tick, so both must be set before the animation
    // starts.
    connect(&_change, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& t) { setColors(_from.lerp(_to, t.toDouble())); });
    // The styles also depend on the text scale and share this signal, so a resize must raise it
    // even though no colour changed.
    connect(&ScreenUtil::instance(), &ScreenUtil::changed, this, &AppTheme::colorsChanged);
}

AppTheme& AppTheme::instance()
{
    // Allocated once and not deleted, so no destructor runs during static destruction, after the
    // application object may be gone.
    static AppTheme* theme = new AppTheme;
    return *theme;
}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would own the object and could delete it while C++ code still
    // uses it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

// Maps the colour record onto theme roles. It also runs on each read of `data`, so during a change
// it receives mixed colours, not just the two fixed records.
ThemeData AppTheme::_build(const ThemeColors& c)
{
    ThemeData t;
    t.colors = c;
    t.primary = c.accent;
    t.onPrimary = c.onAccent;
    t.secondary = c.accentText;
    t.onSecondary = c.onAccent;
    t.tertiary = c.accentAlt;
    t.onTertiary = c.onAccent;
    t.error = c.danger;
    t.onError = c.onAccent;
    t.primaryContainer = c.accentSoft;
    t.onPrimaryContainer = c.accentText;
    t.secondaryContainer = c.surfaceHigh;
    t.onSecondaryContainer = c.textPrimary;
    t.errorContainer = c.dangerSoft;
    t.onErrorContainer = c.danger;
    t.surface = c.background;
    t.onSurface = c.textPrimary;
    t.surfaceDim = t.surfaceContainerLowest = c.background;
    t.surfaceContainerLow = c.surface;
    t.surfaceContainer = t.surfaceContainerHigh = c.surfaceRaised;
    t.surfaceContainerHighest = t.surfaceBright = c.surfaceHigh;
    t.onSurfaceVariant = c.textSecondary;
    t.outline = c.borderStrong;
    t.outlineVariant = c.border;
    t.inverseSurface = c.textPrimary;
    t.onInverseSurface = c.background;
    t.inversePrimary = c.accentText;
    t.shadow = t.scrim = Qt::black;
    t.surfaceTint = Qt::transparent;
    t.canvas = c.background;
    t.card = c.surfaceRaised;
    t.divider = c.border;
    t.splash = ThemeColors::withOpacity(c.accent, 0.10);
    t.highlight = ThemeColors::withOpacity(c.accent, 0.06);
    t.hover = ThemeColors::withOpacity(c.textPrimary, 0.04);
    t.focus = ThemeColors::withOpacity(c.accent, 0.12);
    t.icon = c.textPrimary;
    t.iconSize = 22;
    return t;
}

const ThemeData& AppTheme::lightTheme()
{
    static const ThemeData theme = _build(ThemeColors::light());
    return theme;
}

const ThemeData& AppTheme::darkTheme()
{
    static const ThemeData theme = _build(ThemeColors::dark());
    return theme;
}

AppTextStyles AppTheme::styles() const
{
    const AppFonts& fonts = AppFonts::instance();
    // The families are given by position and must follow the order of the Families fields.
    return AppTextStyles::resolve(_colors, {fonts.display(), fonts.body(), fonts.mono()},
                                  ScreenUtil::instance().textScale());
}

void AppTheme::follow(ThemeCubit* cubit)
{
    // The old connection goes first, so that a former cubit can no longer drive the theme. With a
    // null cubit the current colours simply stay.
    disconnect(_cubitConnection);
    _cubit = cubit;
    if (!cubit)
        return;
    _cubitConnection = connect(cubit, &StateHolder::stateChanged, this, [this] {
        if (_cubit)
            apply(_cubit->state());
    });
    // The first colours appear at once, without animation. Setting both ends as well keeps
    // apply()'s comparison with _to correct.
    _change.stop();
    _from = _to = colorsFor(cubit->state());
    setColors(_to);
}

const ThemeColors& AppTheme::colorsFor(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark: return ThemeColors::dark();
    case ThemeMode::Light: return ThemeColors::light();
    case ThemeMode::System: break;
    }
    // The desktop's palette tells its brightness: a dark window colour means a dark desktop.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // A window colour of #202020 has a lightness of about 0.13 and gives the dark record; exactly
    // 0.5 gives the light one.
    return window.lightnessF() < 0.5 ? ThemeColors::dark() : ThemeColors::light();
}

void AppTheme::apply(ThemeMode mode)
{
    const ThemeColors& target = colorsFor(mode);
    // Returns only when the target is already shown and nothing is running. The same mode
    // requested during a change restarts it from the colours reached so far, with the full
    // duration.
    if (target == _to && _change.state() != QAbstractAnimation::Running && _colors == target)
        return;
    _change.stop();
    // Starting from the colours on screen, not from the old target, avoids a jump when the mode is
    // switched back halfway.
    _from = _colors;
    _to = target;
    if (Motion::instance().reduced()) {
        setColors(_to);
        return;
    }
    _change.start();
}

void AppTheme::setColors(const ThemeColors& colors)
{
    // Ticks whose colours round to the same values raise no signal, which spares the bindings a
    // needless update.
    if (colors == _colors)
        return;
    _colors = colors;
    Q_EMIT colorsChanged();
}

BoxDecoration AppTheme::glassCardDecoration(double radius, const QColor& fill, bool hasFill, bool lime) const
{
    // The flag stands in for std::optional on the QML side. The leading `::` is needed because the
    // member of the same name hides the free function.
    return ::glassCardDecoration(_colors, radius, hasFill ? std::optional<QColor>(fill) : std::nullopt, lime);
}

BoxDecoration AppTheme::toastDecoration() const
{
    BoxDecoration d;
    d.fillTop = d.fillBottom = _colors.isDark() ? _colors.surfaceRaised : _colors.surface;
    d.borderColor = _colors.border;
    d.borderWidth = 1;
    d.radius = 16;
    // This shadow reaches 30 * 1.75 + 1 + 12 = 65.5 pixels, so shadowExtent() reports 66.
    d.shadows << BoxShadow{ThemeColors::withOpacity(Qt::black, _colors.isDark() ? 0.45 : 0.12), QPointF(0, 12), 30, 0};
    return d;
}

double AppTheme::points(double pixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen or a usable resolution 96 is assumed, where 12.5 pixels become 9.375
    // points.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / dpi;
}
