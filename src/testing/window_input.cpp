#include "testing/window_input.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>

QCoro::Task<> WindowInput::settle(QQuickWindow* window, int limitMs)
{
    QPointer<QQuickWindow> guard(window);
    if (!guard || !guard->isExposed())
        co_return;
    guard->update();
    co_await qCoro(guard.data(), &QQuickWindow::frameSwapped, std::chrono::milliseconds(limitMs));
}

QString WindowInput::refusalToClick(const QQuickItem* item)
{
    const QQuickWindow* window = item->window();
    if (!window || !window->isVisible())
        return QStringLiteral("the window is not shown");
    if (!item->isVisible())
        return QStringLiteral("the item is not visible");
    if (!item->isEnabled())
        return QStringLiteral("the item is disabled");
    if (item->opacity() <= 0.0)
        return QStringLiteral("the item is fully transparent");
    if (item->width() <= 0 || item->height() <= 0)
        return QStringLiteral("the item has no size");
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(0, 0, window->width(), window->height()).contains(centre))
        return QStringLiteral("the item's centre lies outside the window");
    return {};
}

void WindowInput::click(QQuickItem* item)
{
    QQuickWindow* window = item->window();
    const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = window->mapToGlobal(local);
    QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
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
