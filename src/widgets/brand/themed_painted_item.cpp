#include "widgets/brand/themed_painted_item.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QtMath>

ThemedPaintedItem::ThemedPaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&AppTheme::instance(), &AppTheme::colorsChanged, this, [this] {
        if (!_own)
            Q_EMIT colorsChanged();
    });
    connect(this, &ThemedPaintedItem::colorsChanged, this, [this] { update(); });
}

const ThemeColors& ThemedPaintedItem::colors() const
{
    return _own ? *_own : AppTheme::instance().colors();
}

void ThemedPaintedItem::setColors(const ThemeColors& colors)
{
    if (_own && *_own == colors)
        return;
    _own = colors;
    Q_EMIT colorsChanged();
}

QImage ThemedPaintedItem::renderToImage(double dpr)
{
    QImage image(qMax(1, qCeil(width() * dpr)), qMax(1, qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(&painter);
    return image;
}
