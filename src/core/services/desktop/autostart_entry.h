#pragma once

#include <QString>
#include <QStringList>

// The entry that starts the client when the person signs in to the desktop:
// tessaro.desktop in the autostart folder of the XDG configuration home.
class AutostartEntry {
public:
    static constexpr auto startMinimisedFlag = "--start-minimised";

    // `configHome` is $XDG_CONFIG_HOME or ~/.config by default; `command` is what the
    // entry runs.
    explicit AutostartEntry(QString configHome = defaultConfigHome(), QString command = QStringLiteral("tessaro"));

    QString filePath() const;
    bool isEnabled() const;
    bool startsMinimised() const;
    // Writes the entry, with the start-minimised flag when asked; false (and a log line)
    // when it cannot be written.
    bool enable(bool startMinimised);
    // Removes the entry; true when none is left.
    bool disable();

    static QString defaultConfigHome();
    // The window stays hidden at start only when asked to and a tray icon can bring it
    // back: without a tray a hidden window could not be reached at all.
    static bool startsHidden(const QStringList& arguments, bool trayAvailable);

private:
    QString _configHome;
    QString _command;
};
