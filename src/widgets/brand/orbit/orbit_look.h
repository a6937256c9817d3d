#pragma once

#include "core/theme/theme_colors.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The connect button's colours and sizes at one moment, from its two eased values
// (connectedness and highlight) and its flags: the look blends continuously between idle
// and connected, and lights up under the pointer or keyboard focus.
class OrbitLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ThemeColors colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(double connectedness READ connectedness WRITE setConnectedness NOTIFY changed)
    Q_PROPERTY(double highlight READ highlight WRITE setHighlight NOTIFY changed)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY changed)

    Q_PROPERTY(double intensity READ intensity NOTIFY changed)
    Q_PROPERTY(double glow READ glow NOTIFY changed)
    Q_PROPERTY(double coreScale READ coreScale NOTIFY changed)
    Q_PROPERTY(QColor ringColor READ ringColor NOTIFY changed)
    Q_PROPERTY(double ringWidth READ ringWidth NOTIFY changed)
    Q_PROPERTY(QColor glyphColor READ glyphColor NOTIFY changed)
    Q_PROPERTY(QColor coreTop READ coreTop NOTIFY changed)
    Q_PROPERTY(QColor coreBottom READ coreBottom NOTIFY changed)
    Q_PROPERTY(QColor discBorder READ discBorder NOTIFY changed)
    Q_PROPERTY(double globeOpacity READ globeOpacity NOTIFY changed)

public:
    using QObject::QObject;

    const ThemeColors& colors() const { return _colors; }
    void setColors(const ThemeColors& colors);
    double connectedness() const { return _t1; }
    void setConnectedness(double t1);
    double highlight() const { return _t2; }
    void setHighlight(double t2);
    bool busy() const { return _busy; }
    void setBusy(bool busy);
    bool focused() const { return _focused; }
    void setFocused(bool focused);
    bool pressed() const { return _pressed; }
    void setPressed(bool pressed);

    // How strongly the dots show: fixed while busy, else rising with connectedness.
    double intensity() const { return _busy ? 0.8 : 0.35 + 0.65 * _t1; }
    double glow() const { return 0.85 * _t1; }
    double coreScale() const { return 1 + 0.05 * _t2 - (_pressed ? 0.02 : 0); }
    QColor ringColor() const;
    double ringWidth() const { return _focused ? 2 : 1; }
    QColor glyphColor() const { return mix(_colors.textPrimary, _colors.onAccent, _t1); }
    QColor coreTop() const { return mix(_colors.coreTop, _colors.accent, _t1); }
    QColor coreBottom() const { return mix(_colors.coreBottom, _colors.accent, _t1); }
    QColor discBorder() const { return mix(_colors.border, _colors.accentLine, _t1); }
    double globeOpacity() const { return 0.18 + 0.22 * _t1; }

    // `from` moved towards `to` by `t` (0..1), every channel with alpha.
    static QColor mix(const QColor& from, const QColor& to, double t);

signals:
    void changed();

private:
    template <typename T>
    void _assign(T& field, const T& value);

    ThemeColors _colors = ThemeColors::dark();
    double _t1 = 0;
    double _t2 = 0;
    bool _busy = false;
    bool _focused = false;
    bool _pressed = false;
};
