#pragma once

#include "core/services/desktop/tray_controller.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

// The tray controller over QSystemTrayIcon. Where the desktop has no tray host the icon
// simply does not appear, and isAvailable() says so.
class QtTrayController final : public TrayController {
    Q_OBJECT
public:
    explicit QtTrayController(QObject* parent = nullptr);
    ~QtTrayController() override;

    void setIcon(const QString& path) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(const QList<TrayMenuItem>& items) override;
    void popUpContextMenu() override;
    void destroy() override;
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
};
