/*
 * Builds the text styles by sending fixed sizes, weights and line heights through two builders,
 * one for headings and titles, one for body text and labels; the monospaced styles are filled in
 * directly. Sizes and letter spacing are both multiplied by the text scale, so their proportion
 * holds at any scale. Colours are copied from the record passed in, so a result is a snapshot and
 * a new colour record or scale needs another resolve().
 */
#include "core/theme/app_text_styles.h"

TextStyle AppTextStyles::display(const ThemeColors& c, const Families& f, double scale, double size, int weight,
                                 double height)
{
    TextStyle s;
    s.family = f.display;
    s.size = size * scale;
    // The spacing is absolute pixels, so it derives from the scaled size: 57 at scale 1 gives
    // -1.14, at scale 2 it gives -2.28.
    s.letterSpacing = -0.02 * size * scale;
    s.weight = weight;
    s.lineHeight = height;
    s.color = c.textPrimary;
    return s;
}

TextStyle AppTextStyles::body(const ThemeColors& c, const Families& f, double scale, double size, const QColor& color,
                              double height, int weight)
{
    TextStyle s;
    s.family = f.body;
    s.size = size * scale;
    s.weight = weight;
    s.lineHeight = height;
    // An invalid colour, which `{}` and the default argument both give, selects the primary text
    // colour.
    s.color = color.isValid() ? color : c.textPrimary;
    return s;
}

AppTextStyles AppTextStyles::resolve(const ThemeColors& c, const Families& f, double k)
{
    AppTextStyles t;
    t.displayLarge = display(c, f, k, 57, 700, 1.05);
    t.displayMedium = display(c, f, k, 45, 700, 1.05);
    t.displaySmall = display(c, f, k, 36, 700, 1.08);
    t.headlineLarge = display(c, f, k, 32, 700, 1.1);
    t.displayHero = display(c, f, k, 40, 700, 1.02);
    t.headlineMedium = display(c, f, k, 28, 700, 1.12);
    t.headlineSmall = display(c, f, k, 24, 700, 1.15);
    t.titleLarge = display(c, f, k, 22, 600, 1.2);
    t.titleMedium = display(c, f, k, 17, 600, 1.25);
    t.titleSmall = display(c, f, k, 15, 600, 1.3);
    t.appBarTextStyles = display(c, f, k, 18, 700);
    t.bodyLarge = body(c, f, k, 16, {}, 1.6);
    t.bodyMedium = body(c, f, k, 14, c.textSecondary, 1.6);
    t.bodySmall = body(c, f, k, 12.5, c.textSecondary, 1.55);
    t.labelLarge = body(c, f, k, 14, {}, 1.2, 600);
    t.labelMedium = body(c, f, k, 12.5, {}, 1.2, 500);
    t.labelSmall = body(c, f, k, 11, {}, 1.2, 500);

    t.eyebrow = body(c, f, k, 11, c.textMuted, 1.2, 600);
    // body() leaves the spacing at 0, so it is set afterwards; the 11 must match the size above
    // (1.32 pixels at scale 1).
    t.eyebrow.letterSpacing = 0.12 * 11 * k;

    t.mono.family = f.mono;
    t.mono.size = 14 * k;
    t.mono.lineHeight = 1.5;
    t.mono.color = c.textPrimary;

    // Fira Code's figures are of one width already, which is what tabular figures give.
    t.monoDisplay.family = f.mono;
    t.monoDisplay.size = 34 * k;
    t.monoDisplay.weight = 500;
    t.monoDisplay.letterSpacing = -0.01 * 34 * k;
    t.monoDisplay.lineHeight = 1.1;
    t.monoDisplay.color = c.textPrimary;
    return t;
}
