/*
 * Draws a globe in white once per pixel size, then colours a copy of it on each paint. The white
 * drawing carries only opacity, so a change of theme colours needs no new geometry. Width alone
 * decides the size, and the implicit height follows it.
 */
#include "widgets/brand/brand_globe.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

BrandGlobe::BrandGlobe(QQuickItem* parent) : ThemedPaintedItem(parent)
{
    connect(this, &QQuickItem::widthChanged, this, [this] { setImplicitHeight(width()); });
}

void BrandGlobe::paintWhite(QPainter* p, const QSizeF& size)
{
    const GlobeGeometry g = GlobeGeometry::build(size.width(), size.height());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The geometry's points are relative to the globe's centre, so the origin moves to the middle
    // of the canvas.
    p->translate(size.width() / 2, size.height() / 2);
    auto white = [](double opacity) {
        QColor c(Qt::white);
        c.setAlphaF(float(opacity));
        return c;
    };
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(white(0.8), g.outlineWidth));
    p->drawEllipse(QPointF(0, 0), g.radius, g.radius);

    p->setPen(QPen(white(0.34), g.gridWidth));
    for (const QPolygonF& piece : g.gridPieces)
        p->drawPolyline(piece);

    p->setPen(QPen(white(0.85), g.linkWidth, Qt::SolidLine, Qt::RoundCap));
    for (const GlobeGeometry::Link& link : g.links) {
        QPainterPath path(link.from);
        path.quadTo(link.control, link.to);
        p->drawPath(path);
    }

    p->setPen(Qt::NoPen);
    for (const QPointF& place : g.places) {
        // The halo goes first so that the nearly opaque dot lies on top of it.
        p->setBrush(white(0.22));
        p->drawEllipse(place, g.haloRadius, g.haloRadius);
        p->setBrush(white(0.95));
        p->drawEllipse(place, g.dotRadius, g.dotRadius);
    }
    p->restore();
}

void BrandGlobe::paint(QPainter* painter)
{
    const double side = width();
    if (side <= 0)
        return;
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qCeil(side * dpr), qCeil(side * dpr));
    // The drawing never changes for a size: draw it once, recolour it on each paint.
    if (_cacheSize != pixels) {
        _cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that the drawing is done in item units: a side of 100 at a ratio
        // of 2 fills 200 pixels.
        _cache.setDevicePixelRatio(dpr);
        _cache.fill(Qt::transparent);
        QPainter p(&_cache);
        paintWhite(&p, QSizeF(side, side));
        _cacheSize = pixels;
    }
    // The copy shares its pixels until the painter below writes to it, so the cached drawing stays
    // white.
    QImage tinted = _cache;
    {
        QPainter p(&tinted);
        // This mode takes the colour from the gradient and multiplies its opacity by that already
        // in the image: under an opaque colour, a grid line at 0.34 stays at 0.34 and empty pixels
        // stay empty.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient mask(0, 0, 0, side);
        mask.setColorAt(0, colors().accent);
        mask.setColorAt(1, colors().accentAlt);
        p.fillRect(QRectF(0, 0, side, side), mask);
    }
    painter->drawImage(QRectF(0, 0, side, side), tinted);
}
