#pragma once

#include "core/theme/box_decoration.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Paints a BoxDecoration: shadows (blurred in software, so they look the same under every
// renderer), then the fill and the border. The box is the item inset by `margin`, which
// leaves room for the shadows around it.
class DecorationPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BoxDecoration decoration READ decoration WRITE setDecoration NOTIFY decorationChanged)
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY marginChanged)
public:
    explicit DecorationPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    BoxDecoration decoration() const { return _decoration; }
    void setDecoration(const BoxDecoration& decoration);
    double margin() const { return _margin; }
    void setMargin(double margin);

    static void draw(QPainter* painter, const BoxDecoration& decoration, const QRectF& box);

signals:
    void decorationChanged();
    void marginChanged();

private:
    BoxDecoration _decoration;
    double _margin = 0;
};
