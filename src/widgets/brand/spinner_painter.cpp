/*
 * Draws a single spinner frame from the current progress and colour; it has no timer, so movement
 * comes from whoever sets the progress. Both setters skip equal values and otherwise request a
 * repaint.
 */
#include "widgets/brand/spinner_painter.h"

#include <QPainter>
#include <QtMath>

SpinnerPainter::SpinnerPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SpinnerPainter::setProgress(double t)
{
    if (_progress == t)
        return;
    _progress = t;
    Q_EMIT progressChanged();
    update();
}

void SpinnerPainter::setColor(const QColor& color)
{
    if (_color == color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

double SpinnerPainter::startAngle(double t)
{
    // The remainder drops full turns: t = 0.75 gives 540, hence 180 degrees.
    return std::fmod(720.0 * t, 360.0);
}
double SpinnerPainter::sweepAngle(double t)
{
    // At t = 0.25 the cosine is 0, so the sweep is 40 + 110 = 150 degrees.
    return 40.0 + 220.0 * (1 - std::cos(2 * M_PI * t)) / 2;
}

void SpinnerPainter::paint(QPainter* p)
{
    const double s = qMin(width(), height());
    if (s <= 0)
        return;
    // The stroke straddles its path, so the rectangle is inset by half the stroke width to stay
    // within the item.
    const double sw = 0.1 * s;
    const QRectF rect((width() - s) / 2 + sw / 2, (height() - s) / 2 + sw / 2, s - sw, s - sw);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor track = _color;
    track.setAlphaF(0.22f * _color.alphaF());
    p->setPen(QPen(track, sw));
    p->drawEllipse(rect);
    p->setPen(QPen(_color, sw, Qt::SolidLine, Qt::RoundCap));
    // Canvas angles turn clockwise; QPainter's turn anticlockwise in sixteenths of a degree.
    p->drawArc(rect, int(-startAngle(_progress) * 16), int(-sweepAngle(_progress) * 16));
    p->restore();
}
