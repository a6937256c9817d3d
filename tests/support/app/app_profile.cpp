/*
 * Lays out a private home inside the temporary folder and points a copy of the system environment
 * at it, so the desktop session's variables must go before the client inherits them.
 */
#include "support/app/app_profile.h"

#include <QDir>
#include <QFile>

AppProfile::AppProfile() : _environment(QProcessEnvironment::systemEnvironment())
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE",
                             "XDG_CURRENT_DESKTOP", "SESSION_MANAGER", "XAUTHORITY"})
        _environment.remove(QString::fromLatin1(name));
    const QString home = _dir.filePath(QStringLiteral("home"));
    const QList<std::pair<const char*, QString>> folders{
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_RUNTIME_DIR", _dir.filePath(QStringLiteral("run"))},
    };
    for (const auto& [name, folder] : folders) {
        // Creates missing parents too, such as .local for .local/share.
        QDir().mkpath(folder);
        _environment.insert(QString::fromLatin1(name), folder);
    }
    // The runtime folder has to be its owner's alone, as the XDG rules demand.
    QFile::setPermissions(_dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
