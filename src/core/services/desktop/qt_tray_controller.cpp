/*
 * Maps a QSystemTrayIcon and a QMenu onto the tray interface: activations become press signals,
 * and menu actions become menuItemClicked with the entry's key. The menu is not attached to the
 * icon, so a right press opens it only when a listener calls popUpContextMenu(). After destroy()
 * the icon is gone and the icon setters do nothing, while the menu remains.
 */
#include "core/services/desktop/qt_tray_controller.h"

#include "core/utils/logging.h"

#include <QCursor>
#include <QFileInfo>

QtTrayController::QtTrayController(QObject* parent)
    : TrayController(parent), _icon(std::make_unique<QSystemTrayIcon>()), _menu(std::make_unique<QMenu>())
{
    // Named so that development tools can reach the entries where no tray host shows them.
    _menu->setObjectName(QStringLiteral("trayMenu"));
    connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT iconLeftPressed();
        else if (reason == QSystemTrayIcon::Context)
            Q_EMIT iconRightPressed();
    });
}

QtTrayController::~QtTrayController() = default;

void QtTrayController::setIcon(const QString& path)
{
    if (!_icon)
        return;
    if (!QFileInfo::exists(path))
        qCWarning(lcDesktop).noquote() << "Desktop: tray icon file missing:" << path;
    _icon->setIcon(QIcon(path));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcDesktop) << "Desktop: no system tray on this desktop";
    _icon->show();
}

void QtTrayController::setToolTip(const QString& text)
{
    if (_icon)
        _icon->setToolTip(text);
}

void QtTrayController::setContextMenu(const QList<TrayMenuItem>& items)
{
    // Clearing deletes the actions the menu owns and their connections with them, so replaced
    // entries no longer report clicks.
    _menu->clear();
    for (const TrayMenuItem& item : items) {
        if (item.separator) {
            _menu->addSeparator()->setEnabled(!item.disabled);
            continue;
        }
        QAction* action = _menu->addAction(item.label);
        action->setEnabled(!item.disabled);
        // The lambda keeps its own copy of the key, as the list need not outlive this call.
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuItemClicked(key); });
    }
    // The context reason is reported to the service, which opens the menu itself.
}

void QtTrayController::popUpContextMenu()
{
    _menu->popup(QCursor::pos());
}

void QtTrayController::destroy()
{
    if (_icon)
        _icon->hide();
    // Null is what the checks in setIcon(), setToolTip() and a repeated destroy() look for.
    _icon.reset();
}
