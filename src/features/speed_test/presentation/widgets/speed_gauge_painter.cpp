#include "features/speed_test/presentation/widgets/speed_gauge_painter.h"

#include "core/render/step_grid.h"
#include "core/theme/app_fonts.h"

#include <QConicalGradient>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

#include <cmath>

namespace {
constexpr double axisThickness = 0.09;
constexpr double majorTickLength = 0.06;
constexpr double minorTickLength = 0.03;
constexpr double tickWidth = 1.5;
constexpr double needleLength = 0.72;
constexpr double knobRadius = 0.07;
constexpr double knobBorder = 0.04;
constexpr int majorStep = 10;
constexpr int minorStep = 2;
constexpr int labelStep = 20;

struct Geometry {
    QPointF centre;
    double radius = 0;
};

Geometry geometryOf(double width, double height)
{
    return {QPointF(width / 2, height / 2), 0.95 * std::min(width, height) / 2};
}

QPointF along(const Geometry& g, double angleDegrees, double distance)
{
    const double a = qDegreesToRadians(angleDegrees);
    return g.centre + QPointF(std::cos(a), std::sin(a)) * distance;
}

// The square an arc of `radius` around the centre is drawn in.
QRectF arcBox(const Geometry& g, double radius)
{
    return QRectF(g.centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
}

// QPainter counts angles anticlockwise in sixteenths of a degree.
int qtAngle(double clockwiseDegrees)
{
    return int(std::lround(-clockwiseDegrees * 16));
}
} // namespace

SpeedGaugePainter::SpeedGaugePainter(QQuickItem* parent) : ThemedPaintedItem(parent)
{
    // Steps land on the shared grid of the monotonic clock, so the placeholders pulsing
    // beside the gauge (every other step of it) add no frames of their own.
    _frames.setSingleShot(true);
    _frames.setTimerType(Qt::PreciseTimer);
    connect(&_frames, &QTimer::timeout, this, &SpeedGaugePainter::step);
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
    const double axisRadius = geometryOf(width(), height()).radius * (1 - axisThickness / 2);
    return qDegreesToRadians(std::abs(angleFor(a) - angleFor(b))) * axisRadius * dpr >= minVisibleShift;
}

void SpeedGaugePainter::show(double value)
{
    if (_shown == value)
        return;
    _shown = value;
    Q_EMIT shownValueChanged();
    update();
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

void SpeedGaugePainter::renderCaches(const QSize& pixels, qreal dpr)
{
    const ThemeColors& c = colors();
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6 %7 %8 %9")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(dpr)
                            .arg(c.accentTrack.name(QColor::HexArgb), c.borderStrong.name(QColor::HexArgb),
                                 c.border.name(QColor::HexArgb), c.textMuted.name(QColor::HexArgb),
                                 c.accent.name(QColor::HexArgb), c.accentAlt.name(QColor::HexArgb));
    if (key == _cacheKey)
        return;
    _cacheKey = key;
    const Geometry g = geometryOf(width(), height());
    const double r = g.radius;
    const double axisMiddle = r * (1 - axisThickness / 2);
    const auto blank = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        return image;
    };

    _face = blank();
    QPainter p(&_face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(c.accentTrack, axisThickness * r, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arcBox(g, axisMiddle), qtAngle(startAngle), qtAngle(sweep));

    // Ticks and labels sit inside the axis line.
    const double tickOuter = r * (1 - axisThickness) - 0.02 * r;
    for (int v = int(minimum); v <= int(maximum); v += minorStep) {
        const bool major = v % majorStep == 0;
        const double angle = angleFor(v);
        const double length = (major ? majorTickLength : minorTickLength) * r;
        p.setPen(QPen(major ? c.borderStrong : c.border, tickWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(along(g, angle, tickOuter), along(g, angle, tickOuter - length));
    }
    QFont font(AppFonts::instance().mono());
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(c.textMuted);
    const double labelRadius = tickOuter - majorTickLength * r - 12;
    for (int v = int(minimum); v <= int(maximum); v += labelStep) {
        const QPointF at = along(g, angleFor(v), labelRadius);
        p.drawText(QRectF(at - QPointF(20, 8), QSizeF(40, 16)), Qt::AlignCenter, QString::number(v));
    }
    p.end();

    // The range over the whole axis: a sweep from accent at its start to accentAlt at its
    // end. The half of the open gap beside each end keeps that end's colour, for its cap.
    _range = blank();
    QPainter q(&_range);
    q.setRenderHint(QPainter::Antialiasing);
    QConicalGradient sweepFill(g.centre, -startAngle); // runs anticlockwise from the start
    const double gap = (360 - sweep) / 360;
    sweepFill.setColorAt(0, c.accent);
    sweepFill.setColorAt(gap / 2, c.accent);
    sweepFill.setColorAt(gap / 2 + 1e-6, c.accentAlt);
    sweepFill.setColorAt(gap, c.accentAlt);
    sweepFill.setColorAt(1, c.accent);
    q.setPen(QPen(QBrush(sweepFill), axisThickness * r, Qt::SolidLine, Qt::RoundCap));
    q.drawArc(arcBox(g, axisMiddle), qtAngle(startAngle), qtAngle(sweep));
}

void SpeedGaugePainter::paint(QPainter* p)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    renderCaches(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))), dpr);
    p->drawImage(QPointF(0, 0), _face);

    const ThemeColors& c = colors();
    const Geometry g = geometryOf(width(), height());
    const double r = g.radius;
    const double shown = pinned(_shown);
    const double angle = angleFor(shown);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // The range up to the needle: the filled axis, cut along the needle's radius, with a
    // round cap at the cut in the colour the sweep has there.
    if (shown > minimum) {
        QPainterPath wedge;
        wedge.moveTo(g.centre);
        // From just before the start (its round cap) to the needle, clockwise.
        wedge.arcTo(arcBox(g, 2 * r), -(startAngle - 20), -(angle - startAngle + 20));
        wedge.closeSubpath();
        p->save();
        p->setClipPath(wedge);
        p->drawImage(QPointF(0, 0), _range);
        p->restore();
        const double share = (shown - minimum) / (maximum - minimum);
        QColor cap;
        cap.setRgbF(c.accent.redF() + (c.accentAlt.redF() - c.accent.redF()) * share,
                    c.accent.greenF() + (c.accentAlt.greenF() - c.accent.greenF()) * share,
                    c.accent.blueF() + (c.accentAlt.blueF() - c.accent.blueF()) * share,
                    c.accent.alphaF() + (c.accentAlt.alphaF() - c.accent.alphaF()) * share);
        const double capRadius = axisThickness * r / 2;
        p->setPen(Qt::NoPen);
        p->setBrush(cap);
        p->drawEllipse(along(g, angle, r * (1 - axisThickness / 2)), capRadius, capRadius);
    }

    // The needle: 1 wide at the centre, 4 at the tip.
    const QPointF tip = along(g, angle, needleLength * r);
    const QPointF across = along(g, angle + 90, 1) - g.centre;
    QPainterPath needle;
    needle.moveTo(g.centre + across * 0.5);
    needle.lineTo(tip + across * 2);
    needle.lineTo(tip - across * 2);
    needle.lineTo(g.centre - across * 0.5);
    needle.closeSubpath();
    p->setPen(Qt::NoPen);
    p->setBrush(c.accent);
    p->drawPath(needle);

    const double border = knobBorder * r;
    p->setPen(QPen(c.surfaceHigh, border));
    p->drawEllipse(g.centre, knobRadius * r - border / 2, knobRadius * r - border / 2);
    p->restore();
}
