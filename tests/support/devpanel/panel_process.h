#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The tessaro-devpanel binary started for one test: its own temporary file, every
// listener on a port the system picks, the addresses read from its output.
class PanelProcess {
public:
    explicit PanelProcess(QStringList extraArguments = {}, QStringList wrapper = {});
    ~PanelProcess();

    bool started() const { return _started; }
    QString failure() const { return _failure; }
    QUrl api() const { return _urls.value("api"); }
    QUrl ipLookup() const { return _urls.value("ip-lookup"); }
    QUrl speedTest() const { return _urls.value("speed-test"); }
    QUrl oauth() const { return _urls.value("oauth"); }
    // The panel's process (a wrapper given is expected to exec it in its place).
    qint64 pid() const { return _process.processId(); }
    // Everything it logged so far (one line per request, never a secret).
    QString log() const;
    // Sends SIGTERM and waits: the exit code, or -1 when it had to be killed.
    int stop();

private:
    QTemporaryDir _dir;
    QProcess _process;
    QMap<QString, QUrl> _urls;
    bool _started = false;
    QString _failure;
};
