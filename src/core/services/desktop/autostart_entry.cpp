/*
 * Turns starting at sign-in on and off by writing or deleting one desktop entry file. The file is
 * the only state: its existence means enabled, and the flag on its Exec line means minimised.
 * enable puts that flag there, startsMinimised reads it back, and startsHidden looks for the same
 * flag among the arguments it is given, so all three depend on the one constant.
 */
#include "core/services/desktop/autostart_entry.h"

#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

AutostartEntry::AutostartEntry(QString configHome, QString command)
    : _configHome(std::move(configHome)), _command(std::move(command))
{
}

QString AutostartEntry::defaultConfigHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString AutostartEntry::filePath() const
{
    return _configHome + QStringLiteral("/autostart/tessaro.desktop");
}

bool AutostartEntry::isEnabled() const
{
    return QFile::exists(filePath());
}

bool AutostartEntry::startsMinimised() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 64 KiB, and the first Exec line decides. Splitting at spaces makes the flag
    // match only as a whole word, not as the start of a longer argument.
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        if (line.startsWith("Exec="))
            return line.split(' ').contains(QByteArray(startMinimisedFlag));
    }
    return false;
}

bool AutostartEntry::enable(bool startMinimised)
{
    // mkpath also succeeds when the folder already exists, so enabling again just rewrites the
    // entry.
    if (!QDir().mkpath(_configHome + QStringLiteral("/autostart"))) {
        qCWarning(lcDesktop).noquote() << "Desktop: cannot create the autostart folder in" << _configHome;
        return false;
    }
    QString exec = _command;
    if (startMinimised)
        exec += u' ' + QLatin1String(startMinimisedFlag);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tessaro\n"
                                        "Comment=Start Tessaro when you sign in\n"
                                        "Exec=%1\n"
                                        "Icon=app.tessaro.Tessaro\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier entry untouched.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcDesktop).noquote() << "Desktop: cannot write the autostart entry -" << file.errorString();
        return false;
    }
    qCInfo(lcDesktop) << "Desktop: starts at sign-in" << (startMinimised ? "minimised" : "");
    return true;
}

bool AutostartEntry::disable()
{
    // An absent file is already the wanted state, and trying to remove it would be reported as a
    // failure.
    if (!isEnabled())
        return true;
    if (!QFile::remove(filePath())) {
        qCWarning(lcDesktop).noquote() << "Desktop: cannot remove the autostart entry" << filePath();
        return false;
    }
    qCInfo(lcDesktop) << "Desktop: no longer starts at sign-in";
    return true;
}

// Without a tray the flag is ignored, as there would be no tray icon to bring a hidden window
// back.
bool AutostartEntry::startsHidden(const QStringList& arguments, bool trayAvailable)
{
    return trayAvailable && arguments.contains(QLatin1String(startMinimisedFlag));
}
