/*
 * Tracks whether an item has any visible area by intersecting its scene rectangle with the window
 * and each clipping ancestor. Setting the item connects to it, its ancestors and its window;
 * geometry and clip signals lead to _update(), while a new parent or window leads to _watch(),
 * which rebuilds the connections. Only a changed answer is signalled.
 */
#include "widgets/brand/item_in_sight.h"

#include <QQuickWindow>

ItemInSight::ItemInSight(QObject* parent) : QObject(parent)
{
}

void ItemInSight::setItem(QQuickItem* item)
{
    if (_item == item)
        return;
    _item = item;
    // Runs before the signal, so a handler of itemChanged already reads inSight for the new item.
    _watch();
    Q_EMIT itemChanged();
}

bool ItemInSight::isInSight(const QQuickItem* item)
{
    if (!item || !item->window() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QQuickWindow* window = item->window();
    QRectF seen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                      .intersected(QRectF(0, 0, window->width(), window->height()));
    // The item's own clip is left out, since it cuts its children and not itself. The walk stops
    // early once nothing is left.
    for (const QQuickItem* above = item->parentItem(); above && !seen.isEmpty(); above = above->parentItem())
        if (above->clip())
            seen = seen.intersected(above->mapRectToScene(above->clipRect()));
    return !seen.isEmpty();
}

// Listens to every item from `item` up to the root: a move of any of them (a Flickable's
// content scrolling, a resize, a new parent) may bring the item in or out of sight.
void ItemInSight::_watch()
{
    // The old chain goes first; otherwise former ancestors would still trigger updates and
    // remaining ones would be connected twice.
    for (const auto& connection : _connections)
        disconnect(connection);
    _connections.clear();
    if (_item) {
        for (QQuickItem* at = _item; at; at = at->parentItem()) {
            for (const auto signal :
                 {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
                _connections.push_back(connect(at, signal, this, &ItemInSight::_update));
            _connections.push_back(connect(at, &QQuickItem::clipChanged, this, &ItemInSight::_update));
            _connections.push_back(connect(at, &QQuickItem::parentChanged, this, &ItemInSight::_watch));
        }
        _connections.push_back(connect(_item, &QQuickItem::windowChanged, this, &ItemInSight::_watch));
        if (QQuickWindow* window = _item->window()) {
            _connections.push_back(connect(window, &QWindow::widthChanged, this, &ItemInSight::_update));
            _connections.push_back(connect(window, &QWindow::heightChanged, this, &ItemInSight::_update));
        }
    }
    _update();
}

void ItemInSight::_update()
{
    const bool inSight = isInSight(_item);
    if (inSight == _inSight)
        return;
    _inSight = inSight;
    Q_EMIT inSightChanged();
}
