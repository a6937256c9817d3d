#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Screen scaling against the 1040 by 700 design canvas: text, spacing and padding follow
// the width ratio, radii the smaller ratio. All ratios are 1 at the fixed window size.
class ScreenUtil : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double widthRatio READ widthRatio NOTIFY changed)
    Q_PROPERTY(double heightRatio READ heightRatio NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(double radiusScale READ radiusScale NOTIFY changed)
public:
    static constexpr double designWidth = 1040;
    static constexpr double designHeight = 700;

    static ScreenUtil& instance();
    static ScreenUtil* create(QQmlEngine*, QJSEngine*);

    double widthRatio() const { return _size.width() / designWidth; }
    double heightRatio() const { return _size.height() / designHeight; }
    double textScale() const { return widthRatio(); }
    double radiusScale() const { return qMin(widthRatio(), heightRatio()); }

    Q_INVOKABLE void setSize(double width, double height);

signals:
    void changed();

private:
    ScreenUtil() = default;
    QSizeF _size{designWidth, designHeight};
};
