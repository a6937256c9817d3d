#pragma once

#include "widgets/brand/themed_painted_item.h"

#include <QSizeF>

// One stretch of the gauge's filled range. The range is cut into sectors of the axis, each
// an item of its own, so that a step of the needle repaints only the sector the range ends
// in rather than the whole gauge (on the software rasteriser a repaint costs its area).
class GaugeRangeSector : public ThemedPaintedItem {
    Q_OBJECT
public:
    // The sector of the axis from `fromAngle` to `toAngle` (degrees clockwise from three
    // o'clock); the first one also holds the range's round start.
    GaugeRangeSector(double fromAngle, double toAngle, QQuickItem* parent);

    // Takes the sector's place in a gauge of `gaugeSize`.
    void place(const QSizeF& gaugeSize);
    // The range now ends at `angle` (the axis's start for an empty range).
    void setEnd(double angle);
    void paint(QPainter* painter) override;

private:
    // What of the range this sector shows for an end at `angle`: the end within it, its
    // start (nothing) or its whole length (past it, no end cap).
    double shownEnd(double angle) const;

    double _from;
    double _to;
    double _end;
    QSizeF _gauge;
};
