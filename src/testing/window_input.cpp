#include "testing/window_input.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>

QCoro::Task<> WindowInput::settle(QQuickWindow* window, int limitMs)
{
    QPointer<QQuickWindow> guard(window);
    if (!guard || !guard->isExposed())
        co_return;
    guard->update();
    co_await qCoro(guard.data(), &QQuickWindow::frameSwapped, std::chrono::milliseconds(limitMs));
}

// QtGui's entry for mouse input from the window system (Qt Test's way in too): a press
// made here goes the whole way a real mouse's goes, through the device's state and the
// window's delivery, where an event sent to the window skips the first part.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

QString describe(const QQuickItem* item)
{
    QStringList chain;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        const QString name = at->objectName();
        const QString type = QString::fromLatin1(at->metaObject()->className());
        chain << (name.isEmpty() ? type : QStringLiteral("%1 \"%2\"").arg(type, name));
    }
    return chain.join(QStringLiteral(" in "));
}

QString describe(const QRectF& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// An item a press at a point of it goes to: one that takes mouse buttons, or carries a
// pointer handler that takes presses (TapHandler and its kind; hovering takes none).
bool takesPresses(const QQuickItem* item)
{
    // A MouseArea's own "enabled" (not the item's) says whether it takes presses.
    if (item->acceptedMouseButtons() != Qt::NoButton && item->property("enabled").toBool())
        return true;
    for (const QObject* child : item->children())
        if (child->inherits("QQuickPointerHandler") && !child->inherits("QQuickHoverHandler"))
            return true;
    return false;
}

// The topmost item below `item` (itself included) that would take a press at
// `scenePoint`, in the order the scene is painted; none when no such item is there.
const QQuickItem* topmostTaker(const QQuickItem* item, QPointF scenePoint)
{
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.0)
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->clipRect().contains(local))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    // Painted later means on top: a higher z, or among equals, later in the list.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if (const QQuickItem* taker = topmostTaker(*child, scenePoint))
            return taker;
    return takesPresses(item) && item->contains(local) ? item : nullptr;
}

bool isWithin(const QQuickItem* item, const QQuickItem* ancestor)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at == ancestor)
            return true;
    return false;
}

} // namespace

std::optional<QPointF> WindowInput::pressPoint(const QQuickItem* item, QString* refusal)
{
    const QQuickWindow* window = item->window();
    const auto refuse = [refusal](QString why) {
        *refusal = std::move(why);
        return std::nullopt;
    };
    if (!window || !window->isVisible())
        return refuse(QStringLiteral("the window is not shown"));
    if (!item->isVisible())
        return refuse(QStringLiteral("the item is not visible"));
    if (!item->isEnabled())
        return refuse(QStringLiteral("the item is disabled"));
    if (item->opacity() <= 0.0)
        return refuse(QStringLiteral("the item is fully transparent"));
    if (item->width() <= 0 || item->height() <= 0)
        return refuse(QStringLiteral("the item has no size"));
    // The item's own area: a text field's bounding rectangle is that of its text.
    const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF frame(0, 0, window->width(), window->height());
    QRectF shown = whole & frame;
    if (shown.isEmpty())
        return refuse(QStringLiteral("the item lies outside the window (item %1, window %2)")
                          .arg(describe(whole), describe(frame)));
    for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (!ancestor->clip())
            continue;
        shown &= ancestor->mapRectToScene(ancestor->clipRect());
        if (shown.isEmpty())
            return refuse(QStringLiteral("the item is clipped away by %1").arg(describe(ancestor)));
    }
    const QPointF centre = shown.center();
    const QQuickItem* taker = topmostTaker(window->contentItem(), centre);
    // The press goes to the item, to a part of it, or to what it is part of (a delegate's
    // label inside its button); anything else lies on top.
    if (taker && !isWithin(taker, item) && !isWithin(item, taker))
        return refuse(QStringLiteral("the item is covered by %1").arg(describe(taker)));
    return centre;
}

bool WindowInput::isArriving(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at->inherits("QQuickStackView") && at->property("busy").toBool())
            return true;
    return false;
}

void WindowInput::click(QQuickWindow* window, QPointF local)
{
    // Far apart in time, so that two clicks never make a double click.
    static int timestamp = 0;
    timestamp += 1000;
    const QPointF global = window->mapToGlobal(local);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                        timestamp);
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        timestamp + 1);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        timestamp + 2);
}

QString WindowInput::type(QQuickWindow* window, const QString& text, const QStringList& keys)
{
    QList<QKeyCombination> combinations;
    for (const QString& name : keys) {
        const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            return QStringLiteral("unknown key '%1'").arg(name);
        combinations.append(sequence[0]);
    }
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &release);
    }
    for (const QKeyCombination combination : combinations) {
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(window, &release);
    }
    return {};
}
