#pragma once

#include "features/speed_test/presentation/widgets/gauge_geometry.h"
#include "widgets/brand/themed_painted_item.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <vector>

class GaugeNeedle;
class GaugeRangeSector;

// The speed meter's radial gauge: an axis from 0 to 100 Mbps, open at the bottom (150° to
// 30°, clockwise), with ticks and labels inside it, the range filled up to the value and
// a needle pointing at it. The value is pinned to the axis; the figure shown beside the
// gauge keeps the measured one.
//
// While `animated`, the needle eases toward each new value over a second. A run sends a
// new value every 100 ms for about 20 s, so the needle is nearly always moving: it steps
// at 30 frames a second rather than at the display's rate and skips steps too small to see.
// This item paints only the axis with its ticks and labels, once; the needle is an item
// of its own that a step turns, and the filled range is cut into sector items of which a
// step repaints only the one the range ends in.
class SpeedGaugePainter : public ThemedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double needleValue READ needleValue NOTIFY valueChanged)
    Q_PROPERTY(double shownValue READ shownValue NOTIFY shownValueChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
public:
    static constexpr double minimum = 0;
    static constexpr double maximum = 100;
    static constexpr double startAngle = gauge::startAngle; // degrees, clockwise from three o'clock
    static constexpr double sweep = gauge::sweep;
    static constexpr int easeMs = 1000;
    static constexpr int frameMs = 33;
    // Device pixels the needle or the range's end must move by for a step to be drawn.
    static constexpr double minVisibleShift = 0.25;

    explicit SpeedGaugePainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double value() const { return _value; }
    void setValue(double value);
    // Where the needle points, or heads for: the value within the axis (0 for no number).
    double needleValue() const { return pinned(_value); }
    // Where the needle is drawn now.
    double shownValue() const { return _shown; }
    bool animated() const { return _animated; }
    void setAnimated(bool animated);

    static double pinned(double value);
    // The needle's angle for `value`, degrees clockwise from three o'clock.
    static double angleFor(double value);
    // The needle `elapsedMs` into its easing from `from` to `to`.
    static double eased(double from, double to, qint64 elapsedMs);

signals:
    void valueChanged();
    void shownValueChanged();
    void animatedChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void step();
    // Whether the gauge drawn at `a` differs visibly from it drawn at `b`: the range's end,
    // the farthest moving part, shifts by at least minVisibleShift.
    bool visiblyApart(double a, double b) const;
    void show(double value);
    // Turns the needle and ends the range at the value drawn now.
    void pointParts();

    double _value = 0;
    double _shown = 0;
    double _from = 0;
    bool _animated = false;
    QElapsedTimer _easing;
    QTimer _frames;
    std::vector<GaugeRangeSector*> _sectors;
    GaugeNeedle* _needle;
};
