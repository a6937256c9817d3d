#pragma once

#include "core/theme/app_text_styles.h"
#include "core/theme/box_decoration.h"
#include "core/theme/theme_colors.h"
#include "core/theme/theme_data.h"
#include "core/theme/theme_mode.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class ThemeCubit;

// The theme in force. Follows the ThemeCubit's mode; a change of mode moves every colour
// to the new record over 200 ms, linearly (at once under reduced motion). Components read
// `colors` and `styles` from here and never use colour literals.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemeColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(AppTextStyles styles READ styles NOTIFY colorsChanged)
    Q_PROPERTY(ThemeData data READ data NOTIFY colorsChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY colorsChanged)
public:
    static constexpr int changeDurationMs = 200;

    static AppTheme& instance();
    static AppTheme* create(QQmlEngine*, QJSEngine*);

    static const ThemeData& lightTheme();
    static const ThemeData& darkTheme();
    static ThemeData _build(const ThemeColors& colors);

    const ThemeColors& colors() const { return _colors; }
    AppTextStyles styles() const;
    ThemeData data() const { return _build(_colors); }
    bool isDark() const { return _colors.isDark(); }

    // The glass card decoration in the theme in force (for QML: `hasFill` false takes the default fill).
    Q_INVOKABLE BoxDecoration glassCardDecoration(double radius, const QColor& fill, bool hasFill, bool lime) const;

    // The toast's card: theme fill, hairline border, radius 16, one soft black shadow.
    Q_INVOKABLE BoxDecoration toastDecoration() const;
    Q_INVOKABLE static QColor withOpacity(const QColor& color, double opacity)
    {
        return ThemeColors::withOpacity(color, opacity);
    }
    Q_INVOKABLE static QColor blend(const QColor& top, const QColor& bottom) { return ThemeColors::blend(top, bottom); }
    // A size in logical pixels as the point size that text takes (exact for fractional sizes).
    Q_INVOKABLE static double points(double pixels);

    // Follows `cubit` from now on (the root component's ThemeCubit).
    void follow(ThemeCubit* cubit);
    // Shows the theme of `mode`, animated unless motion is reduced.
    void apply(ThemeMode mode);
    // The record a mode stands for; "system" follows the desktop's brightness.
    static const ThemeColors& colorsFor(ThemeMode mode);

signals:
    void colorsChanged();

private:
    AppTheme();
    void setColors(const ThemeColors& colors);

    ThemeColors _colors = ThemeColors::dark();
    ThemeColors _from = ThemeColors::dark();
    ThemeColors _to = ThemeColors::dark();
    QVariantAnimation _change;
    QPointer<ThemeCubit> _cubit;
    QMetaObject::Connection _cubitConnection;
};
