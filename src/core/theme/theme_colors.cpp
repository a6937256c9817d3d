/*
 * Defines the dark and light colour records and the arithmetic on them. Interpolation and equality
 * both walk one table of member pointers, so a field listed there takes part in both. Each fixed
 * record is built on first use and then shared by reference. Interpolation works on 8-bit channels
 * and gives the exact end colours at 0 and 1, which lets a finished change compare equal to its
 * target.
 */
#include "core/theme/theme_colors.h"

#include <cmath>

namespace {

// fromRgba() keeps the alpha in the top byte, which the plain QColor(QRgb) constructor ignores:
// 0x14FFFFFF is white at 20/255, about 8 %.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// Every colour field, so that lerp and equality cannot miss one.
constexpr QColor ThemeColors::*kColorFields[] = {
    &ThemeColors::background,   &ThemeColors::surface,       &ThemeColors::surfaceRaised,  &ThemeColors::surfaceHigh,
    &ThemeColors::textPrimary,  &ThemeColors::textSecondary, &ThemeColors::textMuted,      &ThemeColors::border,
    &ThemeColors::borderStrong, &ThemeColors::accent,        &ThemeColors::onAccent,       &ThemeColors::accentText,
    &ThemeColors::accentAlt,    &ThemeColors::accentSoft,    &ThemeColors::accentLine,     &ThemeColors::accentGlow,
    &ThemeColors::accentTrack,  &ThemeColors::headlineTop,   &ThemeColors::headlineBottom, &ThemeColors::coreTop,
    &ThemeColors::coreBottom,   &ThemeColors::danger,        &ThemeColors::dangerSoft,     &ThemeColors::warning,
    &ThemeColors::warningSoft,
};

// Rounds to the nearest step, so 10 to 20 at 0.25 gives 13. The clamp matters for t outside 0..1:
// 100 to 200 at 2 would give 300 and is held at 255. A t that is not a number must be replaced
// before this, as lerp() does, since lround() has no defined result for it.
int lerpChannel(int a, int b, double t)
{
    return qBound(0, int(std::lround(a + (b - a) * t)), 255);
}

// A new colour field needs a value here and in makeLight(), and an entry in the table above; left
// out here, it stays an invalid QColor.
ThemeColors makeDark()
{
    ThemeColors c;
    c.brightness = ThemeColors::Brightness::Dark;
    c.background = argb(0xFF0A0B0A);
    c.surface = argb(0xFF0E120D);
    c.surfaceRaised = argb(0xFF151A14);
    c.surfaceHigh = argb(0xFF1C231B);
    c.textPrimary = argb(0xFFF2F4F0);
    c.textSecondary = argb(0xFFB8BEB5);
    c.textMuted = argb(0xFF858C84);
    c.border = argb(0x14FFFFFF);
    c.borderStrong = argb(0x29FFFFFF);
    c.accent = argb(0xFF8FE05A);
    c.onAccent = argb(0xFF0B0F0A);
    c.accentText = argb(0xFFA6EC76);
    c.accentAlt = argb(0xFFD3EEB4);
    // The next three reuse the accent's RGB and differ only in alpha: 0x1F is about 12 %, 0x8C 55
    // % and 0x38 22 %.
    c.accentSoft = argb(0x1F8FE05A);
    c.accentLine = argb(0x8C8FE05A);
    c.accentGlow = argb(0x388FE05A);
    c.accentTrack = argb(0xFF2B4A20);
    c.headlineTop = argb(0xFFFFFFFF);
    c.headlineBottom = argb(0xFFC9CEC6);
    c.coreTop = argb(0xFF2A322A);
    c.coreBottom = argb(0xFF1A201A);
    c.danger = argb(0xFFF87171);
    c.dangerSoft = argb(0x1FF87171);
    c.warning = argb(0xFFF5C76B);
    c.warningSoft = argb(0x1FF5C76B);
    return c;
}

ThemeColors makeLight()
{
    ThemeColors c;
    c.brightness = ThemeColors::Brightness::Light;
    c.background = argb(0xFFF4F6F0);
    c.surface = argb(0xFFFFFFFF);
    c.surfaceRaised = argb(0xFFEAEEE4);
    c.surfaceHigh = argb(0xFFDFE5D8);
    c.textPrimary = argb(0xFF0D120C);
    c.textSecondary = argb(0xFF4B534A);
    c.textMuted = argb(0xFF6B746A);
    // Both borders are the primary text colour at low alpha, about 9 % and 18 %, so they tint
    // whatever lies beneath.
    c.border = argb(0x170D120C);
    c.borderStrong = argb(0x2E0D120C);
    c.accent = argb(0xFF8FE05A);
    c.onAccent = argb(0xFF0B0F0A);
    c.accentText = argb(0xFF2F7A1E);
    c.accentAlt = argb(0xFF4F9A2F);
    // Here the soft and line tints come from accentAlt, while the glow keeps the accent's own RGB.
    c.accentSoft = argb(0x1F4F9A2F);
    c.accentLine = argb(0x8C4F9A2F);
    c.accentGlow = argb(0x598FE05A);
    c.accentTrack = argb(0xFFA9D58D);
    c.headlineTop = argb(0xFF0D120C);
    c.headlineBottom = argb(0xFF3A423A);
    c.coreTop = argb(0xFF3A423A);
    c.coreBottom = argb(0xFF262C26);
    c.danger = argb(0xFFD14343);
    c.dangerSoft = argb(0x1FD14343);
    c.warning = argb(0xFFB7791F);
    c.warningSoft = argb(0x1FB7791F);
    return c;
}

} // namespace

const ThemeColors& ThemeColors::dark()
{
    // Initialised once, on the first call; the returned reference stays valid until static
    // destruction.
    static const ThemeColors colors = makeDark();
    return colors;
}

const ThemeColors& ThemeColors::light()
{
    static const ThemeColors colors = makeLight();
    return colors;
}

ThemeColors ThemeColors::lerp(const QVariant& other, double t) const
{
    // canConvert() alone would also accept a type with a registered conversion; the second test
    // admits only an actual colour record.
    if (!other.canConvert<ThemeColors>() || other.metaType() != QMetaType::fromType<ThemeColors>())
        return *this;
    return lerp(other.value<ThemeColors>(), t);
}

ThemeColors ThemeColors::lerp(const ThemeColors& other, double t) const
{
    ThemeColors result = *this;
    // A t that is not a number takes the other record's brightness and, for the
    // colours, the nearest meaningful value: the other record's.
    const bool nan = std::isnan(t);
    const double u = nan ? 1.0 : t;
    for (auto field : kColorFields)
        result.*field = mix(this->*field, other.*field, u);
    // At exactly 0.5 the other record's brightness already applies.
    result.brightness = (!nan && t < 0.5) ? brightness : other.brightness;
    return result;
}

QColor ThemeColors::mix(const QColor& a, const QColor& b, double t)
{
    // Alpha is mixed like the colour channels, without premultiplying, so a translucent end does
    // not weigh less in the mix.
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor ThemeColors::withOpacity(const QColor& color, double opacity)
{
    QColor c = color;
    // Replaces the alpha instead of scaling it: 0.5 on a half-transparent colour stays 0.5. Values
    // outside 0..1 are clamped.
    c.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return c;
}

QColor ThemeColors::blend(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    // Weights the top by its alpha and the bottom by the rest: white at 0.25 over black gives 0.25
    // in each channel. The result takes the bottom's alpha, so an opaque bottom stays opaque.
    auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), bottom.alphaF());
}

bool ThemeColors::operator==(const ThemeColors& other) const
{
    if (brightness != other.brightness)
        return false;
    // Comparing packed 8-bit values ignores the finer precision and colour spec that QColor's own
    // equality would also compare.
    for (auto field : kColorFields)
        if ((this->*field).rgba() != (other.*field).rgba())
            return false;
    return true;
}
