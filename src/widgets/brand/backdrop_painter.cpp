/*
 * Paints a decorative background in three layers: a grid that fades downwards, two optional light
 * beams, and a glow rising from the bottom edge. The beams are drawn small, blurred and kept as an
 * image, which later paints reuse until size, pixel ratio or beam colour changes.
 */
#include "widgets/brand/backdrop_painter.h"

#include "widgets/brand/image_blur.h"

#include <QPainter>
#include <QTransform>
#include <QtMath>

BackdropPainter::BackdropPainter(QQuickItem* parent) : ThemedPaintedItem(parent)
{
}

void BackdropPainter::setBeams(bool value)
{
    if (_beams == value)
        return;
    _beams = value;
    Q_EMIT beamsChanged();
    update();
}

QList<double> BackdropPainter::gridLines(double extent)
{
    // Lines sit at 0.5, 72.5, 144.5 and so on, so an extent of 100 gets two. The half unit centres
    // a line of width 1 on a pixel row or column instead of straddling two.
    QList<double> lines;
    for (double x = 0.5; x < extent; x += 72)
        lines << x;
    return lines;
}

double BackdropPainter::beamStrength(double width)
{
    return qBound(0.4, width / 1040.0, 1.0);
}

QColor BackdropPainter::beamColor(const ThemeColors& colors, double width)
{
    // A width of 832 gives a strength of 0.8, hence an opacity of 0.056 in a dark theme and 0.072
    // in a light one.
    const double a = beamStrength(width);
    return colors.isDark() ? ThemeColors::withOpacity(Qt::white, 0.07 * a)
                           : ThemeColors::withOpacity(QColor::fromRgba(0xFF4F9A2F), 0.09 * a);
}

QImage BackdropPainter::beamsImage(const QSizeF& size, double dpr)
{
    const double w = size.width(), h = size.height();
    const QColor color = beamColor(colors(), w);
    // Everything the image depends on has to be in this key, or a stale image would be returned.
    // The colour stands for both the theme and the strength.
    const QString key = QStringLiteral("%1x%2@%3/%4").arg(w).arg(h).arg(dpr).arg(color.rgba(), 0, 16);
    if (key == _beamKey)
        return _beamCache;

    // Blurring is the costly part: blur at a lower resolution and let the scaling smooth it.
    const double sigma = qMax(0.02 * w, 10.0);
    // At a width of 1000 and a pixel ratio of 1, sigma is 20 and the scale 0.2, so the blur runs
    // with a sigma of 4 on an image a fifth as wide.
    const double scale = qMin(1.0, 4.0 / sigma) * dpr;
    QImage image(qMax(1, qCeil(w * scale)), qMax(1, qCeil(h * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // The beams mirror each other, each reaching 0.18 of the width past its side. They also
        // overshoot top and bottom by a tenth of the height, which keeps their ends out of view.
        const double bw = 0.46 * w, bh = 1.2 * h, top = -0.1 * h;
        for (const auto& [left, k] : {std::pair{-0.18 * w, -std::tan(qDegreesToRadians(28.0))},
                                      std::pair{w - bw + 0.18 * w, std::tan(qDegreesToRadians(28.0))}}) {
            const QRectF rect(left, top, bw, bh);
            const QPointF c = rect.center();
            QTransform shear;
            shear.translate(c.x(), c.y());
            shear.shear(k, 0); // x += k * y about the centre
            shear.translate(-c.x(), -c.y());
            QLinearGradient fill(rect.left(), 0, rect.right(), 0);
            fill.setColorAt(0.4, Qt::transparent);
            fill.setColorAt(0.5, color);
            fill.setColorAt(0.6, Qt::transparent);
            p.save();
            // Combined with the current transform, as replacing it would lose the scale set above.
            p.setTransform(shear, true);
            p.fillRect(rect, fill);
            p.restore();
        }
    }
    _beamCache = gaussianBlur(image, sigma * scale);
    _beamKey = key;
    return _beamCache;
}

void BackdropPainter::paint(QPainter* painter)
{
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    const ThemeColors& c = colors();

    // The border colour falls to half its opacity at 55% of the height and to nothing at the
    // bottom, where the glow is.
    QLinearGradient gridPaint(0, 0, 0, h);
    gridPaint.setColorAt(0, c.border);
    gridPaint.setColorAt(0.55, ThemeColors::withOpacity(c.border, c.border.alphaF() / 2));
    gridPaint.setColorAt(1, Qt::transparent);
    painter->save();
    painter->setPen(QPen(QBrush(gridPaint), 1));
    for (double x : gridLines(w))
        painter->drawLine(QLineF(x, 0, x, h));
    for (double y : gridLines(h))
        painter->drawLine(QLineF(0, y, w, y));
    painter->restore();

    if (_beams) {
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(0, 0, w, h), beamsImage(QSizeF(w, h), dpr));
        painter->restore();
    }

    // Only the size of this rectangle matters below: 1000 by 600 gives a radius of 330, and the
    // glow has faded out at 0.7 of that, 231 above the bottom edge.
    const QRectF glowRect(w / 2 - 0.7 * w, h - 0.55 * h, 1.4 * w, 1.1 * h);
    const double radius = qMin(glowRect.width(), glowRect.height()) / 2;
    QRadialGradient glow(QPointF(w / 2, h), radius);
    glow.setColorAt(0, c.accentGlow);
    glow.setColorAt(0.7, Qt::transparent);
    glow.setColorAt(1, Qt::transparent);
    painter->fillRect(QRectF(0, 0, w, h), glow);
}
