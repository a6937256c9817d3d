#pragma once

#include "widgets/brand/themed_painted_item.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>

// The back layer of the connect button: the glow and two rings, which change only with the
// look, and four glowing dots that drift round the centre. Each dot is a small picture of
// its own, painted once and then only moved, in whole pixels: a step of the spin redraws a
// few small squares, and none at all until a dot reaches its next pixel.
class OrbitLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spin READ spin WRITE setSpin NOTIFY spinChanged)
    Q_PROPERTY(double glow READ glow WRITE setGlow NOTIFY glowChanged)
    Q_PROPERTY(double dotAlpha READ dotAlpha WRITE setDotAlpha NOTIFY dotAlphaChanged)

public:
    // One drifting dot: turns per turn of the spin (negative: anticlockwise), where it starts
    // as fractions of the canvas, its size factor, whether it glows, and whether it takes the
    // second accent colour.
    struct DotShape {
        double speed;
        double x;
        double y;
        double f;
        bool glow;
        bool alt;
    };
    static const std::array<DotShape, 4> dotShapes;

    explicit OrbitLayer(QQuickItem* parent = nullptr);

    double spin() const { return _spin; }
    void setSpin(double degrees);
    double glow() const { return _glow; }
    void setGlow(double glow);
    double dotAlpha() const { return _dotAlpha; }
    void setDotAlpha(double alpha);

    // Where dot `index` is centred at `spin` degrees in a canvas of `size` (clockwise turns).
    static QPointF dotCentre(int index, double spin, const QSizeF& size);

signals:
    void spinChanged();
    void glowChanged();
    void dotAlphaChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    class Rings;
    class Dot;
    void _layout();
    void _placeDots();

    double _spin = 0;
    double _glow = 0;
    double _dotAlpha = 1;
    Rings* _rings;
    std::array<Dot*, 4> _dots{};
};
