#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A fresh home for the client: HOME and every XDG folder in a temporary folder of its own,
// the environment stripped of the desktop session the tests run in (display, session bus).
// It outlives the client processes started in it, so a restart finds what the last run kept.
class AppProfile {
public:
    AppProfile();

    bool isValid() const { return _dir.isValid(); }
    QString path(const QString& name = {}) const { return _dir.filePath(name); }
    QProcessEnvironment environment() const { return _environment; }

private:
    QTemporaryDir _dir;
    QProcessEnvironment _environment;
};
