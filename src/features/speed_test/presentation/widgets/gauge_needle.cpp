/*
 * Paints needle and knob once into an image, pointing right, and shows that image as a texture.
 * The item's transform origin is the knob's centre, so rotating the item swings the needle without
 * painting it again. place() has to give a size before anything shows. place() and setColors()
 * only mark the picture stale and ask for an update; updatePaintNode() then makes the new texture
 * and clears the mark.
 */
#include "features/speed_test/presentation/widgets/gauge_needle.h"

#include "features/speed_test/presentation/widgets/gauge_geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

GaugeNeedle::GaugeNeedle(QQuickItem* parent) : QQuickItem(parent), _colors(ThemeColors::dark())
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
}

void GaugeNeedle::setColors(const ThemeColors& colors)
{
    // Equal colours would only cost a repaint and a new texture.
    if (colors == _colors)
        return;
    _colors = colors;
    _stale = true;
    update();
}

void GaugeNeedle::place(const QSizeF& gaugeSize)
{
    const gauge::Geometry g = gauge::Geometry::of(gaugeSize.width(), gaugeSize.height());
    _radius = g.radius;
    // Whole pixels around the knob, so that the knob sits on the gauge's centre exactly.
    _foot = std::ceil(gauge::knobRadius * _radius) + 1;
    // For a gauge of 200 by 200 the radius is 95 and the foot 7 + 1 = 8, so the item is 8 + 69 + 1
    // = 78 wide and 16 high, placed at (92, 92). The extra pixel leaves room for smoothed edges.
    setSize(QSizeF(_foot + std::ceil(gauge::needleLength * _radius) + 1, 2 * _foot));
    setPosition(g.centre - QPointF(_foot, _foot));
    setTransformOriginPoint(QPointF(_foot, _foot));
    _stale = true;
    update();
}

QImage GaugeNeedle::picture(qreal pixelRatio) const
{
    // Sized in device pixels, while the ratio set next lets the painter work in item units: 78 by
    // 16 becomes 156 by 32 at a ratio of 2.
    QImage image((size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF foot(_foot, _foot);
    // 1 wide at the foot, 4 at the tip.
    const QPointF tip = foot + QPointF(gauge::needleLength * _radius, 0);
    QPainterPath needle;
    needle.moveTo(foot + QPointF(0, 0.5));
    needle.lineTo(tip + QPointF(0, 2));
    needle.lineTo(tip - QPointF(0, 2));
    needle.lineTo(foot - QPointF(0, 0.5));
    needle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(_colors.accent);
    p.drawPath(needle);

    const double border = gauge::knobBorder * _radius;
    // The pen is centred on the outline, so half the border is taken off and the outer edge lands
    // on knobRadius. With a radius of 95 that is 6.65 - 1.9 = 4.75, and the border reaches back
    // out to 6.65.
    const double knob = gauge::knobRadius * _radius - border / 2;
    p.setPen(QPen(_colors.surfaceHigh, border));
    p.drawEllipse(foot, knob, knob);
    return image;
}

QSGNode* GaugeNeedle::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // With nothing to draw, the old node is deleted here, because returning null does not free it.
    if (_radius <= 0 || size().isEmpty()) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when it is replaced or the node goes.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even if neither colours nor size have changed since the
        // last one.
        _stale = true;
    }
    if (_stale) {
        node->setTexture(window()->createTextureFromImage(picture(window()->effectiveDevicePixelRatio())));
        _stale = false;
    }
    node->setRect(boundingRect());
    return node;
}
