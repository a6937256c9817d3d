#pragma once

#include "core/theme/theme_colors.h"

#include <QImage>
#include <QQuickItem>
#include <QSizeF>

// The gauge's needle with the knob at its foot, drawn once pointing at three o'clock. The
// gauge turns the item around the knob's centre, so a step of the needle is a transform,
// not a repaint; the picture is sampled smoothly so that the turned needle stays
// antialiased on every backend.
class GaugeNeedle : public QQuickItem {
    Q_OBJECT
public:
    explicit GaugeNeedle(QQuickItem* parent);

    // Takes its place in a gauge of `gaugeSize`, the knob on the gauge's centre.
    void place(const QSizeF& gaugeSize);
    // Points at `angle`, degrees clockwise from three o'clock.
    void pointAt(double angle) { setRotation(angle); }
    void setColors(const ThemeColors& colors);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QImage picture(qreal pixelRatio) const;

    ThemeColors _colors;
    double _radius = 0; // the gauge's
    double _foot = 0;   // the knob's centre, from the item's left and top
    bool _stale = true;
};
