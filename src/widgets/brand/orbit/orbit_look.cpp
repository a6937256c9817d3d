/*
 * Holds the inputs of the button's look and blends theme colours from them. Each setter goes
 * through _assign(), which emits the one shared signal only when a value really changes, so
 * bindings to derived values refresh together.
 */
#include "widgets/brand/orbit/orbit_look.h"

#include <QtGlobal>

template <typename T>
void OrbitLook::_assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void OrbitLook::setColors(const ThemeColors& colors)
{
    _assign(_colors, colors);
}
void OrbitLook::setConnectedness(double t1)
{
    // Clamped before the comparison, so 1.2 after 1 signals nothing.
    _assign(_t1, qBound(0.0, t1, 1.0));
}
void OrbitLook::setHighlight(double t2)
{
    _assign(_t2, qBound(0.0, t2, 1.0));
}
void OrbitLook::setBusy(bool busy)
{
    _assign(_busy, busy);
}
void OrbitLook::setFocused(bool focused)
{
    _assign(_focused, focused);
}
void OrbitLook::setPressed(bool pressed)
{
    _assign(_pressed, pressed);
}

QColor OrbitLook::ringColor() const
{
    // Focus wins over busy, and both override the highlight blend.
    if (_focused)
        return _colors.accentText;
    if (_busy)
        return _colors.accentLine;
    return mix(_colors.borderStrong, _colors.accentLine, _t2);
}

QColor OrbitLook::mix(const QColor& from, const QColor& to, double t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(qBound(0.0, t, 1.0)); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}
