#include "features/speed_test/presentation/widgets/speed_gauge_painter.h"

#include "core/render/step_grid.h"
#include "core/theme/app_fonts.h"
#include "features/speed_test/presentation/widgets/gauge_needle.h"
#include "features/speed_test/presentation/widgets/gauge_range_sector.h"

#include <QEasingCurve>
#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

#include <cmath>

namespace {
constexpr double majorTickLength = 0.06;
constexpr double minorTickLength = 0.03;
constexpr double tickWidth = 1.5;
constexpr int majorStep = 10;
constexpr int minorStep = 2;
constexpr int labelStep = 20;
// Sectors the range is cut into: a step repaints about one of them.
constexpr int rangeSectors = 8;
} // namespace

SpeedGaugePainter::SpeedGaugePainter(QQuickItem* parent) : ThemedPaintedItem(parent)
{
    // Steps land on the shared grid of the monotonic clock, so the placeholders pulsing
    // beside the gauge (every other step of it) add no frames of their own.
    _frames.setSingleShot(true);
    _frames.setTimerType(Qt::PreciseTimer);
    connect(&_frames, &QTimer::timeout, this, &SpeedGaugePainter::step);

    // Children draw over the axis in the order made: the range, then the needle.
    for (int i = 0; i < rangeSectors; ++i)
        _sectors.push_back(new GaugeRangeSector(startAngle + sweep * i / rangeSectors,
                                                startAngle + sweep * (i + 1) / rangeSectors, this));
    _needle = new GaugeNeedle(this);
    // The parts draw with the gauge's colours, whether the theme's or its own.
    const auto passColours = [this] {
        for (GaugeRangeSector* sector : _sectors)
            sector->setColors(colors());
        _needle->setColors(colors());
    };
    passColours();
    connect(this, &ThemedPaintedItem::colorsChanged, this, passColours);
    pointParts();
}

void SpeedGaugePainter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    ThemedPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    for (GaugeRangeSector* sector : _sectors)
        sector->place(newGeometry.size());
    _needle->place(newGeometry.size());
}

void SpeedGaugePainter::pointParts()
{
    const double shown = pinned(_shown);
    const double angle = angleFor(shown);
    _needle->pointAt(angle);
    for (GaugeRangeSector* sector : _sectors)
        sector->setEnd(shown > minimum ? angle : startAngle);
}

double SpeedGaugePainter::eased(double from, double to, qint64 elapsedMs)
{
    static const QEasingCurve ease = [] {
        // The CSS "ease" curve.
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        return curve;
    }();
    if (elapsedMs >= easeMs)
        return to;
    return from + (to - from) * ease.valueForProgress(double(std::max<qint64>(elapsedMs, 0)) / easeMs);
}

void SpeedGaugePainter::setAnimated(bool animated)
{
    if (_animated == animated)
        return;
    _animated = animated;
    Q_EMIT animatedChanged();
    if (!_animated) {
        _frames.stop();
        show(needleValue());
    }
}

void SpeedGaugePainter::step()
{
    const double target = needleValue();
    const double next = eased(_from, target, _easing.elapsed());
    // A step the eye cannot see (the figures of a steady line differ by hundredths) is no
    // frame: the needle waits until it has moved far enough, and lands on the figure.
    if (next == target || visiblyApart(next, _shown))
        show(next);
    if (_shown != target)
        _frames.start(msToNextStep(frameMs));
}

bool SpeedGaugePainter::visiblyApart(double a, double b) const
{
    if (width() <= 0 || height() <= 0)
        return a != b;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const double axisRadius = gauge::Geometry::of(width(), height()).axisMiddle();
    return qDegreesToRadians(std::abs(angleFor(a) - angleFor(b))) * axisRadius * dpr >= minVisibleShift;
}

void SpeedGaugePainter::show(double value)
{
    if (_shown == value)
        return;
    _shown = value;
    Q_EMIT shownValueChanged();
    pointParts();
}

double SpeedGaugePainter::pinned(double value)
{
    if (std::isnan(value))
        return minimum;
    return std::clamp(value, minimum, maximum);
}

double SpeedGaugePainter::angleFor(double value)
{
    return startAngle + sweep * (pinned(value) - minimum) / (maximum - minimum);
}

void SpeedGaugePainter::setValue(double value)
{
    if (_value == value || (std::isnan(value) && std::isnan(_value)))
        return;
    _value = value;
    Q_EMIT valueChanged();
    // Without motion, or for a change too small to see, the needle is drawn at the figure
    // at once, in the frame that the new figures beside it cost anyway.
    if (!_animated || !visiblyApart(needleValue(), _shown)) {
        _frames.stop();
        show(needleValue());
        return;
    }
    // Each new figure starts a fresh easing from where the needle is drawn now.
    _from = _shown;
    _easing.start();
    if (!_frames.isActive())
        _frames.start(msToNextStep(frameMs));
}

void SpeedGaugePainter::paint(QPainter* p)
{
    if (width() <= 0 || height() <= 0)
        return;
    const ThemeColors& c = colors();
    const gauge::Geometry g = gauge::Geometry::of(width(), height());
    const double r = g.radius;
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setPen(QPen(c.accentTrack, g.axisWidth(), Qt::SolidLine, Qt::RoundCap));
    p->drawArc(g.arcBox(g.axisMiddle()), gauge::qtAngle(startAngle), gauge::qtAngle(sweep));

    // Ticks and labels sit inside the axis line.
    const double tickOuter = r * (1 - gauge::axisThickness) - 0.02 * r;
    for (int v = int(minimum); v <= int(maximum); v += minorStep) {
        const bool major = v % majorStep == 0;
        const double angle = angleFor(v);
        const double length = (major ? majorTickLength : minorTickLength) * r;
        p->setPen(QPen(major ? c.borderStrong : c.border, tickWidth, Qt::SolidLine, Qt::FlatCap));
        p->drawLine(g.along(angle, tickOuter), g.along(angle, tickOuter - length));
    }
    QFont font(AppFonts::instance().mono());
    font.setPixelSize(11);
    p->setFont(font);
    p->setPen(c.textMuted);
    const double labelRadius = tickOuter - majorTickLength * r - 12;
    for (int v = int(minimum); v <= int(maximum); v += labelStep) {
        const QPointF at = g.along(angleFor(v), labelRadius);
        p->drawText(QRectF(at - QPointF(20, 8), QSizeF(40, 16)), Qt::AlignCenter, QString::number(v));
    }
}
