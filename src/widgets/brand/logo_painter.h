#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The logo: a lime rounded square with the dark shield. Fixed colours: it looks the same
// in both themes.
class LogoPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Corner radius; a negative value takes the default of 5.5 / 24 of the side.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    static constexpr QRgb fill = 0xFF8FE05A;
    static constexpr QRgb shield = 0xFF0B0F0A;

    explicit LogoPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double radius() const { return _radius; }
    void setRadius(double radius);

    static void draw(QPainter* painter, double size, double radius = -1);

signals:
    void radiusChanged();

private:
    double _radius = -1;
};
