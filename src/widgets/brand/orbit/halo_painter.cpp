/*
 * Paints a centred circle as wide as the item's shorter side, with a flat brush or a radial
 * gradient depending on the fade.
 */
#include "widgets/brand/orbit/halo_painter.h"

#include <QPainter>
#include <QRadialGradient>

HaloPainter::HaloPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void HaloPainter::setColor(const QColor& color)
{
    if (_color == color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

void HaloPainter::setFade(double fade)
{
    if (_fade == fade)
        return;
    _fade = fade;
    Q_EMIT fadeChanged();
    update();
}

void HaloPainter::paint(QPainter* p)
{
    const double r = qMin(width(), height()) / 2;
    if (r <= 0)
        return;
    const QPointF centre(width() / 2, height() / 2);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    // A fade of 0 needs the flat brush: in a gradient its solid stop would land on 1 and be
    // replaced by the transparent one.
    if (_fade <= 0) {
        p->setBrush(_color);
    } else {
        QRadialGradient gradient(centre, r);
        gradient.setColorAt(0, _color);
        // With a fade of 0.3 the colour stays solid up to 0.7 of the radius.
        gradient.setColorAt(qBound(0.0, 1 - _fade, 1.0), _color);
        gradient.setColorAt(1, Qt::transparent);
        p->setBrush(gradient);
    }
    p->drawEllipse(centre, r, r);
}
