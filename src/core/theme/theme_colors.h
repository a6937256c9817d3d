#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The colour record of one theme mode. Every colour the screens use is read from here.
class ThemeColors {
    Q_GADGET
    QML_VALUE_TYPE(themeColors)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised MEMBER surfaceRaised CONSTANT)
    Q_PROPERTY(QColor surfaceHigh MEMBER surfaceHigh CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrong CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor accentText MEMBER accentText CONSTANT)
    Q_PROPERTY(QColor accentAlt MEMBER accentAlt CONSTANT)
    Q_PROPERTY(QColor accentSoft MEMBER accentSoft CONSTANT)
    Q_PROPERTY(QColor accentLine MEMBER accentLine CONSTANT)
    Q_PROPERTY(QColor accentGlow MEMBER accentGlow CONSTANT)
    Q_PROPERTY(QColor accentTrack MEMBER accentTrack CONSTANT)
    Q_PROPERTY(QColor headlineTop MEMBER headlineTop CONSTANT)
    Q_PROPERTY(QColor headlineBottom MEMBER headlineBottom CONSTANT)
    Q_PROPERTY(QColor coreTop MEMBER coreTop CONSTANT)
    Q_PROPERTY(QColor coreBottom MEMBER coreBottom CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor dangerSoft MEMBER dangerSoft CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor warningSoft MEMBER warningSoft CONSTANT)
public:
    enum class Brightness { Dark, Light };
    Q_ENUM(Brightness)

    Brightness brightness = Brightness::Dark;
    QColor background, surface, surfaceRaised, surfaceHigh;
    QColor textPrimary, textSecondary, textMuted;
    QColor border, borderStrong;
    QColor accent, onAccent, accentText, accentAlt, accentSoft, accentLine, accentGlow, accentTrack;
    QColor headlineTop, headlineBottom, coreTop, coreBottom;
    QColor danger, dangerSoft, warning, warningSoft;

    static const ThemeColors& dark();
    static const ThemeColors& light();

    bool isDark() const { return brightness == Brightness::Dark; }

    // Channel-wise interpolation towards `other`; the brightness switches at t = 0.5 (and
    // is the other's for a t that is not a number). Anything but a colour record leaves
    // this record unchanged.
    ThemeColors lerp(const QVariant& other, double t) const;
    ThemeColors lerp(const ThemeColors& other, double t) const;

    // Channel-wise mix of two colours: `a` at t = 0, `b` at t = 1.
    static QColor mix(const QColor& a, const QColor& b, double t);
    // `color` with its opacity set to `opacity` (0..1).
    Q_INVOKABLE static QColor withOpacity(const QColor& color, double opacity);
    // `top` composited over the opaque `bottom`.
    Q_INVOKABLE static QColor blend(const QColor& top, const QColor& bottom);

    bool operator==(const ThemeColors& other) const;
    bool operator!=(const ThemeColors& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ThemeColors)
