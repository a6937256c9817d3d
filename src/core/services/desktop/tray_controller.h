#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One entry of the tray's context menu; entries are told apart by their key.
struct TrayMenuItem {
    QString key;
    QString label;
    bool separator = false;
    bool disabled = false;

    bool operator==(const TrayMenuItem&) const = default;
};

// The system tray icon as the program drives it. Reports presses on the icon and clicks
// on menu entries (by the entry's key).
class TrayController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setIcon(const QString& path) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem>& items) = 0;
    // Opens the context menu at the icon, without bringing the program to the front.
    virtual void popUpContextMenu() = 0;
    // Removes the icon.
    virtual void destroy() = 0;
    // Whether the desktop shows tray icons at all (stock GNOME and bare virtual screens
    // do not).
    virtual bool isAvailable() const = 0;

signals:
    void iconLeftPressed();
    void iconRightPressed();
    void menuItemClicked(const QString& key);
};
