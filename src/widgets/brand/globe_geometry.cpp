/*
 * Computes the shapes of a globe seen from a great distance: grid lines, places and the links
 * between them, as flat points around the centre. The build step projects latitudes and longitudes
 * one by one, and points on the far side come back empty. Those gaps split the grid lines into
 * visible pieces and drop hidden places along with their links.
 */
#include "widgets/brand/globe_geometry.h"

#include <QtMath>

namespace {
constexpr double kViewLatitude = 34.0;
constexpr double kViewLongitudeShift = 40.0;
} // namespace

const QList<GlobeGeometry::Place>& GlobeGeometry::defaultPlaces()
{
    // Degrees, north and east positive. The order matters, because links join neighbours in the
    // list.
    static const QList<Place> places = {
        {34.1, -118.2}, {43.7, -79.4}, {40.7, -74.0}, {51.5, -0.1}, {52.4, 4.9}, {50.1, 8.7}, {47.4, 8.5},
    };
    return places;
}

std::optional<QPointF> GlobeGeometry::project(double latitude, double longitude, double r)
{
    const double phi = qDegreesToRadians(latitude);
    const double lambda = qDegreesToRadians(longitude + kViewLongitudeShift);
    const double tau = qDegreesToRadians(kViewLatitude);
    // Depth is 1 at the point facing the viewer (latitude 34, longitude -40), which lands on 0,0,
    // and 0 at the rim. The small threshold also drops points right at the rim.
    const double depth = std::sin(phi) * std::sin(tau) + std::cos(phi) * std::cos(lambda) * std::cos(tau);
    if (depth <= 0.02)
        return std::nullopt;
    const double x = std::cos(phi) * std::sin(lambda) * r;
    // Negated because y grows downwards on screen: the north pole lands about 0.83 r above the
    // centre.
    const double y = -(std::sin(phi) * std::cos(tau) - std::cos(phi) * std::cos(lambda) * std::sin(tau)) * r;
    return QPointF(x, y);
}

QList<QPolygonF> GlobeGeometry::pieces(const QList<std::optional<QPointF>>& points)
{
    QList<QPolygonF> result;
    QPolygonF current;
    for (const auto& p : points) {
        if (p) {
            current << *p;
            continue;
        }
        if (!current.isEmpty())
            result << current;
        current.clear();
    }
    // The last run has no gap after it to close it. A circle that starts and ends in view gives
    // two pieces meeting at the same point.
    if (!current.isEmpty())
        result << current;
    return result;
}

GlobeGeometry GlobeGeometry::build(double width, double height, const QList<Place>& placeList)
{
    GlobeGeometry g;
    // The 6% left free keeps the outline's stroke on the canvas. The minimums below keep small
    // globes legible: at 200 by 200, r is 94 and the outline would be 0.564 wide, so 0.6 is used.
    const double r = qMin(width, height) / 2 * 0.94;
    g.radius = r;
    g.outlineWidth = qMax(0.006 * r, 0.6);
    g.gridWidth = qMax(0.005 * r, 0.5);
    g.linkWidth = qMax(0.012 * r, 0.9);
    g.haloRadius = qMax(0.05 * r, 2.4);
    g.dotRadius = qMax(0.022 * r, 1.2);

    for (int lat = -60; lat <= 60; lat += 30) {
        QList<std::optional<QPointF>> points;
        for (int lon = 0; lon <= 360; lon += 3)
            points << project(lat, lon, r);
        g.gridPieces << pieces(points);
    }
    // Each pass goes up one meridian and down the opposite one, so four full circles give eight
    // meridians.
    for (int lon = 0; lon <= 135; lon += 45) {
        QList<std::optional<QPointF>> points;
        for (int lat = -90; lat <= 90; lat += 3)
            points << project(lat, lon, r);
        for (int lat = 90; lat >= -90; lat -= 3)
            points << project(lat, lon + 180, r);
        g.gridPieces << pieces(points);
    }

    QList<std::optional<QPointF>> projected;
    for (const Place& place : placeList)
        projected << project(place.latitude, place.longitude, r);
    for (int i = 0; i + 1 < projected.size(); ++i) {
        // A hidden place breaks the chain; its neighbours aren't joined across it.
        if (!projected[i] || !projected[i + 1])
            continue;
        const QPointF p = *projected[i], q = *projected[i + 1];
        const QPointF m = (p + q) / 2;
        const double length = std::hypot(m.x(), m.y());
        // Links bend away from the globe's centre; a midpoint exactly there has no direction, so
        // up is used instead of dividing by zero.
        const QPointF n = length == 0 ? QPointF(0, -1) : m / length;
        const double d = QLineF(p, q).length();
        // A quadratic curve reaches halfway to its control point, so a link of length 100 bulges
        // by 6, not 12.
        g.links << Link{p, m + n * d * 0.12, q};
    }
    for (const auto& p : projected)
        if (p)
            g.places << *p;
    return g;
}
