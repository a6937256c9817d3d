#pragma once

#include "widgets/brand/globe_geometry.h"
#include "widgets/brand/themed_painted_item.h"

#include <QImage>

// The wire-frame globe with its links and places, recoloured from accent (top) to
// accentAlt (bottom). Square: it is as tall as it is wide.
class BrandGlobe : public ThemedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BrandGlobe(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // The white drawing on a transparent canvas (the shapes before recolouring).
    static void paintWhite(QPainter* painter, const QSizeF& size);

private:
    QImage _cache;
    QSize _cacheSize;
};
