#pragma once

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class QQuickItem;
class QQuickWindow;

// Input delivered to the window as a person's mouse and keyboard would deliver it.
namespace WindowInput {

// Lets pending polish and layout run and one frame be drawn, so that positions read
// afterwards are those on screen. Gives up after `limitMs` (a hidden window draws nothing).
QCoro::Task<> settle(QQuickWindow* window, int limitMs = 2000);

// Where a person's pointer would press `item`: the centre of the part of it that shows
// (inside the window and inside every ancestor that clips). Empty with the reason in
// `refusal` when nobody could press it there: it is invisible, disabled, transparent,
// clipped away or outside the window, or something else (a sheet, a toast) lies on top of
// that point and would take the press.
std::optional<QPointF> pressPoint(const QQuickItem* item, QString* refusal);

// Whether `item` lies in a page that is still coming in or going out (a stack view in
// transition), which takes no presses yet.
bool isArriving(const QQuickItem* item);

// A left click at `scenePoint` of `window`, taken in where a real mouse's input enters the
// application (moves there first, so hover follows).
void click(QQuickWindow* window, QPointF scenePoint);

// Types `text`, then presses each named key ("Return", "Tab", "Ctrl+A"). Unknown key names
// give an error text and nothing is typed.
QString type(QQuickWindow* window, const QString& text, const QStringList& keys);

} // namespace WindowInput
