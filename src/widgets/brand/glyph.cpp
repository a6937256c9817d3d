/*
 * Paints one of four single-colour glyphs into the largest square that fits the item, centred and
 * turned by quarter turns. The setters store a value, signal it and ask for a repaint; paint()
 * then puts the painter's origin at the square's corner and hands over to draw(). That method is
 * static and takes all it needs as arguments, so LogoPainter can use it without a Glyph item.
 */
#include "widgets/brand/glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The shield outline on its 24-unit design grid.
QPainterPath shieldPath()
{
    // The outline starts at the bottom tip, climbs the right side, crosses the top and comes down
    // the left to its first point. The halves mirror each other about x = 12, so a point moved to
    // x on one side needs its partner at 24 - x.
    QPainterPath p;
    p.moveTo(11.3586, 20.683);
    p.cubicTo(11.5639, 20.79, 11.6666, 20.8435, 11.809, 20.8712);
    p.cubicTo(11.92, 20.8928, 12.08, 20.8928, 12.191, 20.8712);
    p.cubicTo(12.3334, 20.8435, 12.4361, 20.79, 12.6414, 20.683);
    p.cubicTo(14.54, 19.6937, 20, 16.4611, 20, 12);
    p.lineTo(20, 8.21759);
    p.cubicTo(20, 7.41808, 20, 7.01833, 19.8692, 6.6747);
    p.cubicTo(19.7537, 6.37113, 19.566, 6.10027, 19.3223, 5.88552);
    p.cubicTo(19.0465, 5.64243, 18.6722, 5.50207, 17.9236, 5.22134);
    p.lineTo(12.5618, 3.21067);
    p.cubicTo(12.3539, 3.13271, 12.25, 3.09373, 12.143, 3.07827);
    p.cubicTo(12.0482, 3.06457, 11.9518, 3.06457, 11.857, 3.07827);
    p.cubicTo(11.75, 3.09373, 11.6461, 3.13271, 11.4382, 3.21067);
    p.lineTo(6.0764, 5.22134);
    p.cubicTo(5.3278, 5.50207, 4.9535, 5.64243, 4.67766, 5.88552);
    p.cubicTo(4.43398, 6.10027, 4.24627, 6.37113, 4.13076, 6.6747);
    p.cubicTo(4, 7.01833, 4, 7.41808, 4, 8.21759);
    p.lineTo(4, 12);
    p.cubicTo(4, 16.4611, 9.45996, 19.6937, 11.3586, 20.683);
    p.closeSubpath();
    return p;
}

} // namespace

Glyph::Glyph(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(_size);
    setImplicitHeight(_size);
}

void Glyph::setKind(Kind kind)
{
    if (_kind == kind)
        return;
    _kind = kind;
    Q_EMIT kindChanged();
    update();
}

void Glyph::setColor(const QColor& color)
{
    if (_color == color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

void Glyph::setSize(double size)
{
    if (_size == size)
        return;
    _size = size;
    setImplicitWidth(size);
    setImplicitHeight(size);
    Q_EMIT sizeChanged();
    update();
}

void Glyph::setQuarterTurns(int turns)
{
    if (_quarterTurns == turns)
        return;
    _quarterTurns = turns;
    Q_EMIT quarterTurnsChanged();
    update();
}

void Glyph::paint(QPainter* painter)
{
    const double s = qMin(width(), height());
    if (s <= 0)
        return;
    painter->save();
    painter->translate(width() / 2, height() / 2);
    // The turn is about the centre, hence the shifts before and after it. A negative count works
    // too: -1 % 4 is -1, a quarter turn anticlockwise.
    painter->rotate(90.0 * (_quarterTurns % 4));
    painter->translate(-s / 2, -s / 2);
    draw(painter, _kind, _color, s);
    painter->restore();
}

void Glyph::draw(QPainter* p, Kind kind, const QColor& color, double s)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::Shield: {
        const double k = s / 24;
        // Scaling the painter scales the pen as well: at s = 48 the 2-unit stroke is 4 pixels
        // wide.
        p->scale(k, k);
        p->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(shieldPath());
        break;
    }
    case Kind::Spark: {
        const double c = s / 2;
        QPainterPath path(QPointF(c, 0));
        path.quadTo(QPointF(c, c), QPointF(s, c));
        path.quadTo(QPointF(c, c), QPointF(c, s));
        path.quadTo(QPointF(c, c), QPointF(0, c));
        path.quadTo(QPointF(c, c), QPointF(c, 0));
        path.closeSubpath();
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawPath(path);
        break;
    }
    case Kind::Power: {
        const double lw = 0.12 * s;
        p->setPen(QPen(color, lw, Qt::SolidLine, Qt::RoundCap));
        p->setBrush(Qt::NoBrush);
        // Inset by half the pen, so the arc's stroke stays inside the square: s = 100 gives a pen
        // of 12 and a box from 6 to 94.
        const QRectF arc(lw / 2, lw / 2, s - lw, s - lw);
        // Starts at -60° and sweeps 300° clockwise; QPainter counts anticlockwise in 1/16°.
        p->drawArc(arc, int(60 * 16), int(-300 * 16));
        p->drawLine(QPointF(s / 2, 0), QPointF(s / 2, 0.42 * s));
        break;
    }
    case Kind::ArrowRight: {
        // The three strokes meet at (0.86 s, 0.5 s); the round cap adds half the pen, 0.08 s, so
        // the tip ends at 0.94 s.
        p->setPen(QPen(color, 0.16 * s, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(QPointF(0.14 * s, 0.5 * s), QPointF(0.86 * s, 0.5 * s));
        p->drawLine(QPointF(0.52 * s, 0.18 * s), QPointF(0.86 * s, 0.5 * s));
        p->drawLine(QPointF(0.52 * s, 0.82 * s), QPointF(0.86 * s, 0.5 * s));
        break;
    }
    }
    p->restore();
}
