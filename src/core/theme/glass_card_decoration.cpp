/*
 * Computes a card's fill, border and shadows from a colour record: dark themes get a faint
 * vertical gradient, light ones a solid fill with a thin shadow, and highlighted cards an accent
 * border and a glow.
 */
#include "core/theme/glass_card_decoration.h"

namespace {
BoxShadow glow(const ThemeColors& c)
{
    return BoxShadow{c.accentGlow, QPointF(0, 24), 60, -30};
}
} // namespace

BoxDecoration glassCardDecoration(const ThemeColors& c, double radius, std::optional<QColor> fill, bool lime)
{
    BoxDecoration d;
    d.radius = radius;
    d.borderWidth = 1;
    d.borderColor = lime ? c.accentLine : c.border;
    if (c.isDark()) {
        const QColor base = fill.value_or(c.surfaceRaised);
        // White at 4.5 % fading to 1.2 % over the base: a red channel of 21 becomes about 32 at
        // the top and 24 at the bottom.
        d.fillTop = ThemeColors::blend(ThemeColors::withOpacity(Qt::white, 0.045), base);
        d.fillBottom = ThemeColors::blend(ThemeColors::withOpacity(Qt::white, 0.012), base);
        if (lime) {
            // With no blur or offset, a spread of 1 draws a sharp ring one pixel wide.
            d.shadows << BoxShadow{ThemeColors::withOpacity(c.accent, 0.12), QPointF(0, 0), 0, 1};
            d.shadows << glow(c);
        }
    } else {
        d.fillTop = d.fillBottom = fill.value_or(c.surface);
        d.shadows << BoxShadow{ThemeColors::withOpacity(QColor::fromRgba(0xFF0D120C), 0.03), QPointF(0, 1), 0, 0};
        if (lime)
            d.shadows << glow(c);
    }
    return d;
}
