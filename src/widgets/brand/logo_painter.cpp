/*
 * Paints a rounded square with the shield glyph centred on it, sized by the item's shorter side
 * and placed at its top left corner.
 */
#include "widgets/brand/logo_painter.h"

#include "widgets/brand/glyph.h"

#include <QPainter>

LogoPainter::LogoPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LogoPainter::setRadius(double radius)
{
    if (_radius == radius)
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void LogoPainter::paint(QPainter* painter)
{
    draw(painter, qMin(width(), height()), _radius);
}

void LogoPainter::draw(QPainter* p, double size, double radius)
{
    if (size <= 0)
        return;
    // Zero is a real radius and gives square corners; only a negative one takes the default, 11
    // for a side of 48.
    const double r = radius < 0 ? 5.5 * size / 24 : radius;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(fill));
    p->drawRoundedRect(QRectF(0, 0, size, size), r, r);
    const double glyph = 0.78 * size;
    p->translate((size - glyph) / 2, (size - glyph) / 2);
    Glyph::draw(p, Glyph::Kind::Shield, QColor::fromRgba(shield), glyph);
    p->restore();
}
