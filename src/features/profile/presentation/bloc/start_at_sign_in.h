#pragma once

#include "core/services/desktop/autostart_entry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The profile's "Start at sign-in" switch: writes or removes the desktop's autostart
// entry. The entry always asks for a start in the background; the client honours that
// only where a tray icon can bring the window back. After each change the switch shows
// what the folder holds, so a write that failed (with its toast) leaves it as it was.
// Made by the screen through AppState.createStartAtSignIn and dropped with it.
class StartAtSignIn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createStartAtSignIn")
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)

public:
    StartAtSignIn(AutostartEntry entry, bool trayAvailable, QObject* parent = nullptr);

    bool enabled() const { return _entry.isEnabled(); }
    QString subtitle() const;
    Q_INVOKABLE void setEnabled(bool enabled);

signals:
    void enabledChanged();

private:
    AutostartEntry _entry;
    bool _trayAvailable;
};
