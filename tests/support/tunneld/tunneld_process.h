#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// tessaro-tunneld run through `launcher` (into a network namespace), its socket and journal in a temporary
// folder of its own (a Unix socket path is reachable from every network namespace). The
// socket and journal stay the same across restarts, as they do for the installed service.
class TunneldProcess {
public:
    explicit TunneldProcess(QStringList launcher);
    ~TunneldProcess();
    TunneldProcess(const TunneldProcess&) = delete;
    TunneldProcess& operator=(const TunneldProcess&) = delete;

    // Starts the controller and waits until it listens; false with the reason otherwise.
    bool start(QString* failure);
    // SIGKILL, as a crash: no clean-up of its own.
    void kill();
    // SIGTERM and wait for the end.
    void stop();

    QString socketPath() const { return _dir.filePath(QStringLiteral("tunneld.sock")); }
    QString journalPath() const { return _dir.filePath(QStringLiteral("tunnel.json")); }
    // Everything the controller wrote so far, across its runs.
    QString log();

private:
    QStringList _launcher;
    QTemporaryDir _dir;
    QProcess _process;
    QByteArray _log;
};
