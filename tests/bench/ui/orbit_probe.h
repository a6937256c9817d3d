#pragma once

#include <QPainter>
#include <QQuickPaintedItem>
#include <QRadialGradient>
#include <QtMath>

#include <array>

// The benchmarks' stand-in for the connect button's idle orbit, 320 px: a glow and two
// rings that never change, and four glowing dots that turn about the centre at their own
// slow speeds (`spin` goes once round a minute). Built the way a slow, endless motion stays
// cheap under the software backend: what does not move is painted once, each dot is a small
// item of its own that is painted once and only moved, and a dot moves in whole pixels, so
// a frame redraws a few small squares and only when a dot has reached its next pixel.
// Bench code only, so that the bare window can draw the same scene without the client.
class OrbitProbe : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double spin READ spin WRITE setSpin NOTIFY spinChanged)
public:
    explicit OrbitProbe(QQuickItem* parent = nullptr) : QQuickItem(parent)
    {
        _rings = new Rings(this);
        for (std::size_t i = 0; i < _dots.size(); ++i)
            _dots[i] = new Dot(dotShapes[i], this);
        connect(this, &QQuickItem::widthChanged, this, &OrbitProbe::layout);
        connect(this, &QQuickItem::heightChanged, this, &OrbitProbe::layout);
    }

    double spin() const { return _spin; }
    void setSpin(double degrees)
    {
        if (_spin == degrees)
            return;
        _spin = degrees;
        Q_EMIT spinChanged();
        placeDots();
    }

signals:
    void spinChanged();

private:
    struct Shape {
        double speed, x, y, f; // turns per turn of `spin`, position as fractions, size factor
        bool glow;
    };
    static constexpr std::array<Shape, 4> dotShapes{
        Shape{60.0 / 36, 0.09, 0.30, 0.058, true}, Shape{-60.0 / 52, 0.96, 0.62, 0.077, true},
        Shape{60.0 / 44, 0.38, 0.91, 0.045, true}, Shape{-1, 0.78, 0.08, 0.038, false}};
    static QColor accent(int alpha = 255) { return QColor(0x7A, 0xD1, 0x4B, alpha); }

    class Rings : public QQuickPaintedItem {
    public:
        explicit Rings(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }
        void paint(QPainter* p) override
        {
            const double r = qMin(width(), height()) / 2;
            const QPointF c(width() / 2, height() / 2);
            p->setRenderHint(QPainter::Antialiasing);
            QRadialGradient glow(c, 0.9 * r);
            glow.setColorAt(0, accent(60));
            glow.setColorAt(1, Qt::transparent);
            p->fillRect(QRectF(0, 0, width(), height()), glow);
            p->setPen(QPen(QColor(255, 255, 255, 30), 1));
            p->drawEllipse(c, r - 0.5, r - 0.5);
            p->setPen(QPen(accent(77), 1));
            p->drawEllipse(c, 0.89 * r, 0.89 * r);
        }
    };

    class Dot : public QQuickPaintedItem {
    public:
        Dot(const Shape& shape, QQuickItem* parent) : QQuickPaintedItem(parent), shape(shape) { setAntialiasing(true); }
        void paint(QPainter* p) override
        {
            const QPointF c(width() / 2, height() / 2);
            const double dot = width() / (shape.glow ? 4.4 : 1);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            if (shape.glow) {
                QRadialGradient halo(c, width() / 2);
                halo.setColorAt(0, accent(90));
                halo.setColorAt(1, Qt::transparent);
                p->setBrush(halo);
                p->drawEllipse(c, width() / 2, height() / 2);
            }
            p->setBrush(accent());
            p->drawEllipse(c, dot / 2, dot / 2);
        }
        const Shape shape;
    };

    void layout()
    {
        _rings->setSize(size());
        const double s = qMin(width(), height());
        for (Dot* dot : _dots) {
            const double d = qCeil(s * dot->shape.f * (dot->shape.glow ? 4.4 : 1));
            dot->setSize(QSizeF(d, d));
        }
        placeDots();
    }

    void placeDots()
    {
        const QPointF c(width() / 2, height() / 2);
        for (Dot* dot : _dots) {
            const double a = qDegreesToRadians(_spin * dot->shape.speed);
            const QPointF from(dot->shape.x * width() - c.x(), dot->shape.y * height() - c.y());
            const QPointF at(c.x() + from.x() * std::cos(a) - from.y() * std::sin(a),
                             c.y() + from.x() * std::sin(a) + from.y() * std::cos(a));
            // Whole pixels: a dot that has not reached its next pixel asks for no frame.
            dot->setPosition(QPointF(std::round(at.x() - dot->width() / 2), std::round(at.y() - dot->height() / 2)));
        }
    }

    double _spin = 0;
    Rings* _rings = nullptr;
    std::array<Dot*, 4> _dots{};
};
