#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A round patch of one colour filling the item, solid in its middle and fading out over the
// outer `fade` part of its radius (0: a hard edge). Painted once; the button grows, shrinks
// and fades it with scale and opacity, which cost no repaint.
class HaloPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double fade READ fade WRITE setFade NOTIFY fadeChanged)
public:
    explicit HaloPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    double fade() const { return _fade; }
    void setFade(double fade);

signals:
    void colorChanged();
    void fadeChanged();

private:
    QColor _color = Qt::white;
    double _fade = 0;
};
