#pragma once

#include "widgets/brand/themed_painted_item.h"

#include <QImage>

// Grid lines, two sheared blurred light beams and a glow from the bottom edge.
class BackdropPainter : public ThemedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool beams READ beams WRITE setBeams NOTIFY beamsChanged)
public:
    explicit BackdropPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    bool beams() const { return _beams; }
    void setBeams(bool value);

    // Positions of the grid lines on a canvas of that extent.
    static QList<double> gridLines(double extent);
    // Strength of the beams on a canvas of that width (1 at 1040 and wider, 0.4 at 416 and narrower).
    static double beamStrength(double width);
    static QColor beamColor(const ThemeColors& colors, double width);

signals:
    void beamsChanged();

private:
    QImage beamsImage(const QSizeF& size, double dpr);

    bool _beams = true;
    QImage _beamCache;
    QString _beamKey;
};
