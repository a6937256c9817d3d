#pragma once

#include "support/app/bridge_client.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// How the program ended, or that it had not within the limit.
struct AppExit {
    enum class Kind { Exited, Crashed, StillRunning };
    Kind kind = Kind::StillRunning;
    int code = 0; // the exit code, or the signal that ended it

    // "exited with code 0", "crashed (signal 11)", "still running": what a failed
    // comparison shows.
    QString describe() const;
    static QString exitedWith(int code);
};

// The tessaro binary started for a test with its test bridge, in the environment given
// (a fresh profile, a private session bus), on the offscreen platform with everything that
// makes its drawing repeatable fixed: scale factor 1, reduced motion. Its standard output
// and error go to `logPath` (appended, across restarts). A `launcher` (a network
// namespace's command line) runs it elsewhere.
class AppProcess {
public:
    static constexpr int startLimitMs = 60000;

    AppProcess(QProcessEnvironment environment, QString socketPath, QString logPath, QStringList launcher = {});
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Starts the client and connects to its bridge; false with the reason otherwise.
    bool start(QString* failure);
    BridgeClient& bridge() { return _bridge; }
    // Waits for the program to end by itself.
    AppExit waitForExit(int limitMs = startLimitMs);
    // Ends it if it still runs (SIGTERM, then SIGKILL).
    void stop();
    QString socketPath() const { return _socketPath; }
    bool running() const { return _process.state() != QProcess::NotRunning; }

private:
    QProcessEnvironment _environment;
    QString _socketPath;
    QString _logPath;
    QStringList _launcher;
    QProcess _process;
    BridgeClient _bridge;
};
