#include "features/speed_test/presentation/widgets/speed_gauge_painter.h"

#include "core/theme/app_fonts.h"

#include <QConicalGradient>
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

SpeedGaugePainter::SpeedGaugePainter(QQuickItem* parent) : ThemedPaintedItem(parent) {}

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
    const double before = needleValue();
    _value = value;
    Q_EMIT valueChanged();
    if (needleValue() != before)
        update();
}

const QImage& SpeedGaugePainter::face(const QSize& pixels, qreal dpr)
{
    const ThemeColors& c = colors();
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6 %7")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(dpr)
                            .arg(c.accentTrack.name(QColor::HexArgb), c.borderStrong.name(QColor::HexArgb),
                                 c.border.name(QColor::HexArgb), c.textMuted.name(QColor::HexArgb));
    if (key == _faceKey)
        return _face;
    _faceKey = key;
    _face = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _face.setDevicePixelRatio(dpr);
    _face.fill(Qt::transparent);

    QPainter p(&_face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g = geometryOf(width(), height());
    const double r = g.radius;
    const double axisMiddle = r * (1 - axisThickness / 2);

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
    return _face;
}

void SpeedGaugePainter::paint(QPainter* p)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    p->drawImage(QPointF(0, 0), face(pixels, dpr));

    const ThemeColors& c = colors();
    const Geometry g = geometryOf(width(), height());
    const double r = g.radius;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // The range: a sweep from accent at the start of the axis to accentAlt at its end. The
    // half of the open gap beside each end keeps that end's colour, for its round cap.
    const double shown = needleValue();
    if (shown > minimum) {
        QConicalGradient sweepFill(g.centre, -startAngle); // runs anticlockwise from the start
        const double gap = (360 - sweep) / 360;
        sweepFill.setColorAt(0, c.accent);
        sweepFill.setColorAt(gap / 2, c.accent);
        sweepFill.setColorAt(gap / 2 + 1e-6, c.accentAlt);
        sweepFill.setColorAt(gap, c.accentAlt);
        sweepFill.setColorAt(1, c.accent);
        p->setPen(QPen(QBrush(sweepFill), axisThickness * r, Qt::SolidLine, Qt::RoundCap));
        p->drawArc(arcBox(g, r * (1 - axisThickness / 2)), qtAngle(startAngle), qtAngle(angleFor(shown) - startAngle));
    }

    // The needle: 1 wide at the centre, 4 at the tip.
    const double angle = angleFor(shown);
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
