#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <optional>

// The wire-frame globe as lines and points around its centre: an orthographic view of a
// unit sphere centred on 34° N, 40° W, scaled to the radius R.
struct GlobeGeometry {
    struct Place {
        double latitude;
        double longitude;
    };
    struct Link {
        QPointF from, control, to;
    };

    double radius = 0;
    double outlineWidth = 0;
    double gridWidth = 0;
    double linkWidth = 0;
    double haloRadius = 0;
    double dotRadius = 0;
    QList<QPolygonF> gridPieces; // each piece: consecutive visible points of one parallel or meridian
    QList<Link> links;
    QList<QPointF> places; // the visible places

    static const QList<Place>& defaultPlaces();

    // A point of the sphere on screen, or none when it lies behind the rim (depth <= 0.02).
    static std::optional<QPointF> project(double latitude, double longitude, double radius);
    // Splits a list of projected points into pieces at every hidden point.
    static QList<QPolygonF> pieces(const QList<std::optional<QPointF>>& points);

    // The globe on a canvas of the given size (R = min(w, h) / 2 × 0.94).
    static GlobeGeometry build(double width, double height, const QList<Place>& places = defaultPlaces());
};
