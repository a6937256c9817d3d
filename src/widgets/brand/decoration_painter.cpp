/*
 * Paints a box with its shadows, fill and border. The setters store a changed value, signal it and
 * ask for a repaint, which insets the item by the margin and passes the box to the static draw.
 * That needs no item, so it can paint on any painter.
 */
#include "widgets/brand/decoration_painter.h"

#include "widgets/brand/image_blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

DecorationPainter::DecorationPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DecorationPainter::setDecoration(const BoxDecoration& decoration)
{
    if (_decoration == decoration)
        return;
    _decoration = decoration;
    Q_EMIT decorationChanged();
    update();
}

void DecorationPainter::setMargin(double margin)
{
    if (_margin == margin)
        return;
    _margin = margin;
    Q_EMIT marginChanged();
    update();
}

void DecorationPainter::paint(QPainter* painter)
{
    draw(painter, _decoration, QRectF(_margin, _margin, width() - 2 * _margin, height() - 2 * _margin));
}

namespace {
QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    // Capped at half the shorter side, where the ends become half circles.
    const double r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}
} // namespace

void DecorationPainter::draw(QPainter* p, const BoxDecoration& d, const QRectF& box)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    for (const BoxShadow& s : d.shadows) {
        // A negative spread shrinks the shadow, possibly to nothing, which the next check skips.
        const QRectF shape = box.adjusted(-s.spread, -s.spread, s.spread, s.spread).translated(s.offset);
        if (shape.width() <= 0 || shape.height() <= 0)
            continue;
        const double radius = qMax(0.0, d.radius + s.spread);
        if (s.blur <= 0) {
            // A hard shadow shows only outside the box, as the box covers the rest.
            QPainterPath ring = rounded(shape, radius).subtracted(rounded(box, d.radius));
            p->fillPath(ring, s.color);
            continue;
        }
        // A blur of 20 gives a sigma of about 12.05 and a padding of 37, so a shape of 100 by 40
        // needs an image of 174 by 114. Three sigmas leave room for nearly all of the falloff;
        // less would cut the shadow off at a visible edge.
        const double sigma = s.blur * 0.57735 + 0.5;
        const int pad = qCeil(sigma * 3);
        QImage image(qCeil(shape.width()) + 2 * pad, qCeil(shape.height()) + 2 * pad,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.fillPath(rounded(QRectF(pad, pad, shape.width(), shape.height()), radius), s.color);
        }
        // Moving back by the padding puts the shape where it belongs. Unlike a hard shadow, this
        // one isn't cut out under the box, so it shows through a translucent fill.
        p->drawImage(QPointF(shape.left() - pad, shape.top() - pad), gaussianBlur(image, sigma));
    }
    QLinearGradient fill(0, box.top(), 0, box.bottom());
    fill.setColorAt(0, d.fillTop);
    fill.setColorAt(1, d.fillBottom);
    // A pen is centred on its path, so insetting by half its width keeps the border inside the
    // box. With a radius of 8 and a border of 2, the path has radius 7 and the outer edge 8.
    const double inset = d.borderWidth / 2;
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    // Zero width needs no pen at all, as Qt draws a pen of width 0 as a one-pixel line.
    p->setPen(d.borderWidth > 0 ? QPen(d.borderColor, d.borderWidth) : Qt::NoPen);
    p->setBrush(fill);
    const double r = qMax(0.0, d.radius - inset);
    p->drawRoundedRect(inner, r, r);
    p->restore();
}
