/*
 * Builds the layer from child items: one that paints the glow and rings, and four that each paint
 * a dot. A change of size goes through _layout(), which sizes the children and then places the
 * dots, while a new spin only places them. Glow is passed to the rings, which repaint, and dot
 * alpha becomes item opacity. The children are created with the layer as parent, which owns them.
 */
#include "widgets/brand/orbit/orbit_layer.h"

#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <cmath>

// The speeds are written as 60 over the seconds of one turn, for a spin that turns once in 60
// seconds as OrbitMotion's does: the first dot moves at a rate of one turn in 36 seconds.
const std::array<OrbitLayer::DotShape, 4> OrbitLayer::dotShapes{
    DotShape{60.0 / 36, 0.09, 0.30, 0.058, true, false},
    DotShape{-60.0 / 52, 0.96, 0.62, 0.077, true, false},
    DotShape{60.0 / 44, 0.38, 0.91, 0.045, true, false},
    DotShape{-1.0, 0.78, 0.08, 0.038, false, true},
};

namespace {
// How far a dot's glow reaches, as a multiple of its size factor times the canvas side.
constexpr double glowReach = 2.2;
} // namespace

class OrbitLayer::Rings : public ThemedPaintedItem {
public:
    explicit Rings(QQuickItem* parent) : ThemedPaintedItem(parent) {}

    void setGlow(double glow)
    {
        if (glow == _glow)
            return;
        _glow = glow;
        update();
    }

    void paint(QPainter* p) override
    {
        const ThemeColors& c = colors();
        const double r = qMin(width(), height()) / 2;
        const QPointF centre(width() / 2, height() / 2);
        p->setRenderHint(QPainter::Antialiasing);
        if (_glow > 0) {
            QColor inner = c.accentGlow;
            // Works on a copy of the theme colour, so the glow scales its alpha and leaves the
            // theme as it is.
            inner.setAlphaF(inner.alphaF() * float(_glow));
            QRadialGradient gradient(centre, 0.9 * r);
            gradient.setColorAt(0, inner);
            gradient.setColorAt(1, Qt::transparent);
            p->setPen(Qt::NoPen);
            p->setBrush(gradient);
            p->drawEllipse(centre, 0.9 * r, 0.9 * r);
        }
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(c.border, 1));
        // Half a pixel inside, because the 1-pixel pen straddles its line: on a side of 200 the
        // radius is 99.5 and the stroke ends at 100.
        p->drawEllipse(centre, r - 0.5, r - 0.5);
        p->setPen(QPen(ThemeColors::withOpacity(c.accent, 0.3), 1));
        p->drawEllipse(centre, 0.89 * r, 0.89 * r);
    }

private:
    double _glow = 0;
};

class OrbitLayer::Dot : public ThemedPaintedItem {
public:
    Dot(const DotShape& shape, QQuickItem* parent) : ThemedPaintedItem(parent), shape(shape) {}

    // The side of the square the dot (with its glow) needs on a canvas of side `s`.
    double sideFor(double s) const { return std::ceil(s * shape.f * (shape.glow ? 2 * glowReach : 1)) + 2; }

    void paint(QPainter* p) override
    {
        const ThemeColors& c = colors();
        const QPointF centre(width() / 2, height() / 2);
        // Undoes sideFor(), so both must change together. For s = 200 and f = 0.058 the side is
        // ceil(51.04) + 2 = 54; here 52 / 4.4 / 2 gives a radius of about 5.9 and a reach of 26,
        // which leaves 1 pixel free on each side.
        const double radius = (width() - 2) / (shape.glow ? 2 * glowReach : 1) / 2;
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        if (shape.glow) {
            const double reach = 2 * glowReach * radius;
            QRadialGradient gradient(centre, reach);
            gradient.setColorAt(0, c.accentGlow);
            gradient.setColorAt(1, Qt::transparent);
            p->setBrush(gradient);
            p->drawEllipse(centre, reach, reach);
        }
        p->setBrush(shape.alt ? c.accentAlt : c.accent);
        p->drawEllipse(centre, radius, radius);
    }

    const DotShape shape;
};

OrbitLayer::OrbitLayer(QQuickItem* parent) : QQuickItem(parent), _rings(new Rings(this))
{
    // Below anything the button lays between the rings and the dots (its ping rings).
    _rings->setZ(-2);
    for (std::size_t i = 0; i < _dots.size(); ++i)
        _dots[i] = new Dot(dotShapes[i], this);
}

void OrbitLayer::setSpin(double degrees)
{
    if (_spin == degrees)
        return;
    _spin = degrees;
    Q_EMIT spinChanged();
    _placeDots();
}

void OrbitLayer::setGlow(double glow)
{
    if (_glow == glow)
        return;
    _glow = glow;
    _rings->setGlow(glow);
    Q_EMIT glowChanged();
}

void OrbitLayer::setDotAlpha(double alpha)
{
    if (_dotAlpha == alpha)
        return;
    _dotAlpha = alpha;
    // The dots' opacity, not a repaint: their pictures stay as they are.
    for (Dot* dot : _dots)
        dot->setOpacity(alpha);
    Q_EMIT dotAlphaChanged();
}

QPointF OrbitLayer::dotCentre(int index, double spin, const QSizeF& size)
{
    // Throws std::out_of_range for an index outside the table.
    const DotShape& shape = dotShapes.at(std::size_t(index));
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double a = qDegreesToRadians(spin * shape.speed);
    // The start offset from the centre is rotated by the angle; as y points down, a positive angle
    // turns clockwise. The last dot on a 100 by 100 canvas starts at offset (28, -42); at spin 90
    // its angle is -90°, which puts it at (8, 22).
    const QPointF from(shape.x * size.width() - centre.x(), shape.y * size.height() - centre.y());
    return {centre.x() + from.x() * std::cos(a) - from.y() * std::sin(a),
            centre.y() + from.x() * std::sin(a) + from.y() * std::cos(a)};
}

void OrbitLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move needs no layout, since the children move with their parent.
    if (newGeometry.size() != oldGeometry.size())
        _layout();
}

void OrbitLayer::_layout()
{
    _rings->setSize(size());
    const double s = qMin(width(), height());
    for (Dot* dot : _dots) {
        const double side = dot->sideFor(s);
        dot->setSize(QSizeF(side, side));
    }
    // Comes last, because placing a dot reads the width and height just set.
    _placeDots();
}

void OrbitLayer::_placeDots()
{
    for (std::size_t i = 0; i < _dots.size(); ++i) {
        Dot* dot = _dots[i];
        const QPointF at = dotCentre(int(i), _spin, size());
        // Whole pixels: a dot that has not reached its next pixel asks for no frame.
        dot->setPosition(QPointF(std::round(at.x() - dot->width() / 2), std::round(at.y() - dot->height() / 2)));
    }
}
