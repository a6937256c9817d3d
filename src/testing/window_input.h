#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// Input delivered to the window as a person's mouse and keyboard would deliver it.
namespace WindowInput {

// Lets pending polish and layout run and one frame be drawn, so that positions read
// afterwards are those on screen. Gives up after `limitMs` (a hidden window draws nothing).
QCoro::Task<> settle(QQuickWindow* window, int limitMs = 2000);

// Why `item` cannot be clicked (invisible, disabled, transparent, zero-sized, outside the
// window), or empty when it can.
QString refusalToClick(const QQuickItem* item);

// A left click at the centre of `item` (moves there first, so hover follows).
void click(QQuickItem* item);

// Types `text`, then presses each named key ("Return", "Tab", "Ctrl+A"). Unknown key names
// give an error text and nothing is typed.
QString type(QQuickWindow* window, const QString& text, const QStringList& keys);

} // namespace WindowInput
