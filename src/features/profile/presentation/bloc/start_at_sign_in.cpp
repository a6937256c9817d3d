/*
 * Switches the autostart entry on or off and reports a failed change by toast. The class keeps no
 * copy of the setting: `enabled` is read from the entry each time.
 */
#include "features/profile/presentation/bloc/start_at_sign_in.h"

#include "core/helpers/toast_notifications.h"

StartAtSignIn::StartAtSignIn(AutostartEntry entry, bool trayAvailable, QObject* parent)
    : QObject(parent), _entry(std::move(entry)), _trayAvailable(trayAvailable)
{
}

QString StartAtSignIn::subtitle() const
{
    return _trayAvailable ? QStringLiteral("Opens in the tray when you sign in to your computer")
                          : QStringLiteral("Opens Tessaro when you sign in to your computer");
}

void StartAtSignIn::setEnabled(bool enabled)
{
    const bool done = enabled ? _entry.enable(true) : _entry.disable();
    if (!done)
        ToastNotifications::showErrorToast(
            QStringLiteral("Tessaro could not change its entry in %1.").arg(_entry.filePath()),
            QStringLiteral("Start-up setting not saved"));
    // Sent after a failure as well, so that a switch already flipped by the user reads the entry
    // again.
    Q_EMIT enabledChanged();
}
