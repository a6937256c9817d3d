#pragma once

#include "widgets/brand/themed_painted_item.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

// The speed meter's radial gauge: an axis from 0 to 100 Mbps, open at the bottom (150° to
// 30°, clockwise), with ticks and labels inside it, the range filled up to the value and
// a needle pointing at it. The value is pinned to the axis; the figure shown beside the
// gauge keeps the measured one. The axis, ticks and labels do not change while a run
// moves the needle, so they are drawn once into a cached picture.
class SpeedGaugePainter : public ThemedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double needleValue READ needleValue NOTIFY valueChanged)
public:
    static constexpr double minimum = 0;
    static constexpr double maximum = 100;
    static constexpr double startAngle = 150; // degrees, clockwise from three o'clock
    static constexpr double sweep = 240;

    explicit SpeedGaugePainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double value() const { return _value; }
    void setValue(double value);
    // Where the needle points: the value within the axis (0 for a value that is no number).
    double needleValue() const { return pinned(_value); }

    static double pinned(double value);
    // The needle's angle for `value`, degrees clockwise from three o'clock.
    static double angleFor(double value);

signals:
    void valueChanged();

private:
    const QImage& face(const QSize& pixels, qreal dpr);

    double _value = 0;
    QImage _face;
    QString _faceKey;
};
