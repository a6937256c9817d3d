/*
 * Carries a complete theme to QML as one value: plain members hold the colours and the icon size,
 * and a property for each exposes it by name. The class has no logic beyond equality, so the code
 * that fills it has to set the roles before handing it out. A change of theme reaches QML as a new
 * value that replaces the old one, not as an edit of single members.
 */
#pragma once

#include "core/theme/theme_colors.h"

// One application theme: the colour record mapped onto the standard component roles,
// and the general settings every component falls back to.
class ThemeData {
    // A gadget cannot emit signals, hence CONSTANT on each property: QML reads it without a notify
    // signal and cannot write it. A member added below stays invisible to QML until it gets a
    // property here too.
    Q_GADGET
    QML_VALUE_TYPE(themeData)
    Q_PROPERTY(ThemeColors colors MEMBER colors CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface CONSTANT)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface CONSTANT)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint CONSTANT)
    Q_PROPERTY(QColor canvas MEMBER canvas CONSTANT)
    Q_PROPERTY(QColor card MEMBER card CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor splash MEMBER splash CONSTANT)
    Q_PROPERTY(QColor highlight MEMBER highlight CONSTANT)
    Q_PROPERTY(QColor hover MEMBER hover CONSTANT)
    Q_PROPERTY(QColor focus MEMBER focus CONSTANT)
    Q_PROPERTY(QColor icon MEMBER icon CONSTANT)
    Q_PROPERTY(double iconSize MEMBER iconSize CONSTANT)
public:
    // The source record, and the only member that equality looks at.
    ThemeColors colors;
    // A QColor starts out invalid, so a role left unset is an invalid colour, not black.
    QColor primary, onPrimary, secondary, onSecondary, tertiary, onTertiary, error, onError;
    QColor primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    QColor errorContainer, onErrorContainer, surface, onSurface, surfaceDim, surfaceContainerLowest;
    QColor surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest, surfaceBright;
    QColor onSurfaceVariant, outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim, surfaceTint;
    QColor canvas, card, divider, splash, highlight, hover, focus, icon;
    // The one plain number here, and it has a default that holds unless the code building the
    // theme sets another size.
    double iconSize = 22;

    // Two themes are equal when their colour records are. Values that differ only in iconSize or
    // in a single role compare equal, so a check for changes through this operator sees none
    // between them.
    bool operator==(const ThemeData& o) const { return colors == o.colors; }
};

// Lets a QVariant carry the whole theme; it needs the complete class, so it stays below the
// definition.
Q_DECLARE_METATYPE(ThemeData)
