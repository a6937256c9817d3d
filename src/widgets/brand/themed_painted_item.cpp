/*
 * Passes on the theme's colour changes while no record is set, and repaints on its own signal,
 * whichever path emitted it.
 */
#include "widgets/brand/themed_painted_item.h"

#include "core/theme/app_theme.h"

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
    // Only a set record is compared, so one equal to the theme's colours still replaces them.
    if (_own && *_own == colors)
        return;
    _own = colors;
    Q_EMIT colorsChanged();
}
