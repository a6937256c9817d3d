#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

// A shadow as the decorations describe it: colour, offset, Gaussian blur radius and
// spread (positive grows the shape, negative shrinks it).
class BoxShadow {
    Q_GADGET
    QML_VALUE_TYPE(boxShadow)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QPointF offset MEMBER offset CONSTANT)
    Q_PROPERTY(double blur MEMBER blur CONSTANT)
    Q_PROPERTY(double spread MEMBER spread CONSTANT)
public:
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;

    // How far the shadow reaches beyond the shape on any side.
    double extent() const;
    bool operator==(const BoxShadow& o) const
    {
        return color == o.color && offset == o.offset && blur == o.blur && spread == o.spread;
    }
};

// A rounded box: a vertical gradient (or a solid fill when both stops are equal), a border
// and shadows, painted in order below the fill.
class BoxDecoration {
    Q_GADGET
    QML_VALUE_TYPE(boxDecoration)
    Q_PROPERTY(QColor fillTop MEMBER fillTop CONSTANT)
    Q_PROPERTY(QColor fillBottom MEMBER fillBottom CONSTANT)
    Q_PROPERTY(QColor borderColor MEMBER borderColor CONSTANT)
    Q_PROPERTY(double borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(double radius MEMBER radius CONSTANT)
    Q_PROPERTY(QList<BoxShadow> shadows MEMBER shadows CONSTANT)
    Q_PROPERTY(double shadowExtent READ shadowExtent CONSTANT)
public:
    QColor fillTop = Qt::transparent;
    QColor fillBottom = Qt::transparent;
    QColor borderColor = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
    QList<BoxShadow> shadows;

    bool isGradient() const { return fillTop != fillBottom; }
    double shadowExtent() const;
    bool operator==(const BoxDecoration& o) const
    {
        return fillTop == o.fillTop && fillBottom == o.fillBottom && borderColor == o.borderColor
            && borderWidth == o.borderWidth && radius == o.radius && shadows == o.shadows;
    }
};

Q_DECLARE_METATYPE(BoxShadow)
Q_DECLARE_METATYPE(BoxDecoration)
