#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// One frame of the spinner: a faint track and an arc that turns twice and breathes
// from 40° to 260° and back over one period (`progress` 0..1).
class SpinnerPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit SpinnerPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double progress() const { return _progress; }
    void setProgress(double t);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    // Start angle and sweep of the arc, in degrees, canvas convention (clockwise).
    static double startAngle(double t);
    static double sweepAngle(double t);

signals:
    void progressChanged();
    void colorChanged();

private:
    double _progress = 0;
    QColor _color = Qt::white;
};
