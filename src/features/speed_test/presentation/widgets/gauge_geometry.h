#pragma once

#include <QPointF>
#include <QRectF>
#include <QtMath>

#include <algorithm>
#include <cmath>

// Where the parts of the speed gauge sit: the axis is a circle's arc around the middle of
// the gauge's box, and each part is placed by its angle (degrees clockwise from three
// o'clock) and its distance from the centre, as a share of the radius.
namespace gauge {
inline constexpr double startAngle = 150; // the axis runs clockwise from here
inline constexpr double sweep = 240;
inline constexpr double axisThickness = 0.09;
inline constexpr double needleLength = 0.72;
inline constexpr double knobRadius = 0.07;
inline constexpr double knobBorder = 0.04;

struct Geometry {
    QPointF centre;
    double radius = 0;

    static Geometry of(double width, double height)
    {
        return {QPointF(width / 2, height / 2), 0.95 * std::min(width, height) / 2};
    }
    // The middle of the axis line.
    double axisMiddle() const { return radius * (1 - axisThickness / 2); }
    double axisWidth() const { return axisThickness * radius; }
    QPointF along(double angleDegrees, double distance) const
    {
        const double a = qDegreesToRadians(angleDegrees);
        return centre + QPointF(std::cos(a), std::sin(a)) * distance;
    }
    // The square an arc of `distance` around the centre is drawn in.
    QRectF arcBox(double distance) const
    {
        return QRectF(centre - QPointF(distance, distance), QSizeF(2 * distance, 2 * distance));
    }
};

// QPainter counts angles anticlockwise in sixteenths of a degree.
inline int qtAngle(double clockwiseDegrees)
{
    return int(std::lround(-clockwiseDegrees * 16));
}
} // namespace gauge
