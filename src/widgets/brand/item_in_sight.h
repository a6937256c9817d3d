#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// Whether any part of `item` lies inside its window and inside every clipping item above
// it (a scrolled-away row of a Flickable is out of sight though `visible`). It follows the
// geometry of the item and of all its ancestors, so scrolling, resizing and reparenting
// update it without polling. An endless animation bound to it stops ticking, and so stops
// driving frames, while it cannot be seen.
class ItemInSight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool inSight READ inSight NOTIFY inSightChanged)
public:
    explicit ItemInSight(QObject* parent = nullptr);

    QQuickItem* item() const { return _item; }
    void setItem(QQuickItem* item);
    bool inSight() const { return _inSight; }

    // Whether `item` shows any area within its window and every clipping ancestor.
    static bool isInSight(const QQuickItem* item);

signals:
    void itemChanged();
    void inSightChanged();

private:
    void _watch();
    void _update();

    QPointer<QQuickItem> _item;
    std::vector<QMetaObject::Connection> _connections;
    bool _inSight = false;
};
