/*
 * Declares a value type that carries a full set of resolved text styles to QML. The static
 * builders turn a colour record, font families and a scale into single styles, and resolve()
 * combines them into the whole set. QML reads the members as constants of a copied value, so a
 * change reaches the screens when the object handing out the set signals it and the set is read
 * again.
 */
#pragma once

#include "core/theme/text_style.h"
#include "core/theme/theme_colors.h"

// The named text styles of the screens and the theme's type scale, resolved against one
// colour record and the text scale of the screen (1 at the fixed window size).
class AppTextStyles {
    Q_GADGET
    QML_VALUE_TYPE(appTextStyles)
    Q_PROPERTY(TextStyle displayLarge MEMBER displayLarge CONSTANT)
    Q_PROPERTY(TextStyle displayMedium MEMBER displayMedium CONSTANT)
    Q_PROPERTY(TextStyle displaySmall MEMBER displaySmall CONSTANT)
    Q_PROPERTY(TextStyle headlineLarge MEMBER headlineLarge CONSTANT)
    Q_PROPERTY(TextStyle displayHero MEMBER displayHero CONSTANT)
    Q_PROPERTY(TextStyle headlineMedium MEMBER headlineMedium CONSTANT)
    Q_PROPERTY(TextStyle headlineSmall MEMBER headlineSmall CONSTANT)
    Q_PROPERTY(TextStyle titleLarge MEMBER titleLarge CONSTANT)
    Q_PROPERTY(TextStyle titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(TextStyle titleSmall MEMBER titleSmall CONSTANT)
    Q_PROPERTY(TextStyle appBarTextStyles MEMBER appBarTextStyles CONSTANT)
    Q_PROPERTY(TextStyle bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(TextStyle bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(TextStyle bodySmall MEMBER bodySmall CONSTANT)
    Q_PROPERTY(TextStyle labelLarge MEMBER labelLarge CONSTANT)
    Q_PROPERTY(TextStyle labelMedium MEMBER labelMedium CONSTANT)
    Q_PROPERTY(TextStyle labelSmall MEMBER labelSmall CONSTANT)
    Q_PROPERTY(TextStyle eyebrow MEMBER eyebrow CONSTANT)
    Q_PROPERTY(TextStyle mono MEMBER mono CONSTANT)
    Q_PROPERTY(TextStyle monoDisplay MEMBER monoDisplay CONSTANT)
public:
    // The defaults apply to fields that a caller leaves out. AppTheme fills the struct by
    // position, so the order display, body, mono must stay.
    struct Families {
        QString display = QStringLiteral("Urbanist");
        QString body = QStringLiteral("DM Sans");
        QString mono = QStringLiteral("Fira Code");
    };

    static AppTextStyles resolve(const ThemeColors& colors, const Families& families, double textScale = 1.0);

    // Urbanist at `size`, letter spacing -2 % of the size.
    static TextStyle display(const ThemeColors& c, const Families& f, double scale, double size, int weight = 700,
                             double height = 0);
    // Letter spacing stays 0. An invalid `color` takes the primary text colour, and a `height` of
    // 0 keeps the font's own line height.
    static TextStyle body(const ThemeColors& c, const Families& f, double scale, double size,
                          const QColor& color = QColor(), double height = 0, int weight = 400);

    // A new style needs a member here, a property above and an assignment in resolve(). Without
    // the assignment it keeps the TextStyle defaults: no family, size 14 unscaled and an invalid
    // colour.
    TextStyle displayLarge, displayMedium, displaySmall, headlineLarge;
    TextStyle displayHero, headlineMedium, headlineSmall, titleLarge, titleMedium, titleSmall, appBarTextStyles;
    TextStyle bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
    TextStyle eyebrow, mono, monoDisplay;
};

Q_DECLARE_METATYPE(AppTextStyles)
