#include "features/speed_test/presentation/widgets/gauge_range_sector.h"

#include "features/speed_test/presentation/widgets/gauge_geometry.h"

#include <QConicalGradient>
#include <QPainter>

#include <limits>

namespace {
constexpr double full = std::numeric_limits<double>::infinity();
// A sector filled to its end runs on under the next one a little, so that the two
// antialiased ends never meet edge to edge (a faint seam of the track between them).
constexpr double overlap = 1;
} // namespace

GaugeRangeSector::GaugeRangeSector(double fromAngle, double toAngle, QQuickItem* parent)
    : ThemedPaintedItem(parent), _from(fromAngle), _to(toAngle), _end(fromAngle)
{
}

double GaugeRangeSector::shownEnd(double angle) const
{
    if (angle <= _from)
        return _from;
    return angle > _to ? full : angle;
}

void GaugeRangeSector::place(const QSizeF& gaugeSize)
{
    _gauge = gaugeSize;
    const gauge::Geometry g = gauge::Geometry::of(gaugeSize.width(), gaugeSize.height());
    const double half = g.axisWidth() / 2;
    // The band of the axis over the sector, with room for a round end at either side.
    QPointF low = g.along(_from, g.axisMiddle());
    QPointF high = low;
    for (double a = _from; a < _to + 1; a += 1) {
        for (const double distance : {g.axisMiddle() - half, g.axisMiddle() + half}) {
            const QPointF at = g.along(std::min(a, _to), distance);
            low = QPointF(std::min(low.x(), at.x()), std::min(low.y(), at.y()));
            high = QPointF(std::max(high.x(), at.x()), std::max(high.y(), at.y()));
        }
    }
    const QRect pixels = QRectF(low, high).adjusted(-half - 1, -half - 1, half + 1, half + 1).toAlignedRect();
    setPosition(pixels.topLeft());
    setSize(pixels.size());
    update();
}

void GaugeRangeSector::setEnd(double angle)
{
    const double shown = shownEnd(angle);
    if (shown == _end)
        return;
    _end = shown;
    update();
}

void GaugeRangeSector::paint(QPainter* p)
{
    if (_end == _from || _gauge.isEmpty())
        return;
    const ThemeColors& c = colors();
    const gauge::Geometry g = gauge::Geometry::of(_gauge.width(), _gauge.height());
    const double last = gauge::startAngle + gauge::sweep;
    const double to = _end == full ? std::min(_to + overlap, last) : _end;
    p->save();
    p->translate(-position());
    p->setRenderHint(QPainter::Antialiasing);

    // The filled axis over the sector, square-ended: a sweep from accent at the axis's start
    // to accentAlt at its end. The half of the open gap beside each end keeps that end's
    // colour.
    QConicalGradient sweepFill(g.centre, -gauge::startAngle); // runs anticlockwise from the start
    const double gap = (360 - gauge::sweep) / 360;
    sweepFill.setColorAt(0, c.accent);
    sweepFill.setColorAt(gap / 2, c.accent);
    sweepFill.setColorAt(gap / 2 + 1e-6, c.accentAlt);
    sweepFill.setColorAt(gap, c.accentAlt);
    sweepFill.setColorAt(1, c.accent);
    p->setPen(QPen(QBrush(sweepFill), g.axisWidth(), Qt::SolidLine, Qt::FlatCap));
    p->drawArc(g.arcBox(g.axisMiddle()), gauge::qtAngle(_from), gauge::qtAngle(to - _from));

    // The range's ends are round: its start, and its end when it lies in this sector.
    const double capRadius = g.axisWidth() / 2;
    p->setPen(Qt::NoPen);
    if (_from == gauge::startAngle) {
        p->setBrush(c.accent);
        p->drawEllipse(g.along(_from, g.axisMiddle()), capRadius, capRadius);
    }
    if (_end != full) {
        // The colour the sweep has there: accent at the axis's start, accentAlt at its end.
        p->setBrush(ThemeColors::mix(c.accent, c.accentAlt, (_end - gauge::startAngle) / gauge::sweep));
        p->drawEllipse(g.along(_end, g.axisMiddle()), capRadius, capRadius);
    }
    p->restore();
}
