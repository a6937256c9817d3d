/*
 * Declares a QML item that shows one glyph, chosen, coloured and turned through properties whose
 * setters signal each change. The size property sets only the implicit size, so an explicit width
 * or height decides what is painted. The static draw() offers the same pictures to other painters
 * without an item.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

// The four small brand glyphs, drawn in one colour into a square.
class Glyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(int quarterTurns READ quarterTurns WRITE setQuarterTurns NOTIFY quarterTurnsChanged)
public:
    enum class Kind { ArrowRight, Power, Spark, Shield };
    Q_ENUM(Kind)

    explicit Glyph(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    // Hides QQuickItem::size(): on a Glyph this is one side as a double, not the item's QSizeF.
    double size() const { return _size; }
    void setSize(double size);
    int quarterTurns() const { return _quarterTurns; }
    void setQuarterTurns(int turns);

    // Draws `kind` into the square of side `s` at the painter's origin.
    static void draw(QPainter* painter, Kind kind, const QColor& color, double s);

signals:
    void kindChanged();
    void colorChanged();
    void sizeChanged();
    void quarterTurnsChanged();

private:
    Kind _kind = Kind::ArrowRight;
    QColor _color = Qt::white;
    double _size = 24;
    int _quarterTurns = 0;
};
