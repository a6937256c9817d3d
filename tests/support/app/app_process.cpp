/*
 * Runs the client binary as a child process and ties its life to the AppProcess object. The
 * constructor fixes the environment, start() launches the binary and waits for its socket file
 * before connecting the bridge, and the destructor stops whatever still runs. The socket file is
 * the sign of readiness, so start() depends on no old one being left.
 */
#include "support/app/app_process.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// Waits until `path` exists, woken by the folder's changes, or until the program ends.
bool awaitSocket(const QString& path, QProcess& process, int limitMs)
{
    // The folder is watched because the socket does not exist yet, and a missing file cannot be
    // watched.
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (QFile::exists(path))
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits no finished signal, so this is what ends the wait then.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Checked after the watcher is set up: a socket created before this is seen here, one created
    // later wakes the loop.
    if (!QFile::exists(path)) {
        limit.start(limitMs);
        loop.exec();
    }
    return QFile::exists(path);
}

} // namespace

AppProcess::AppProcess(QProcessEnvironment environment, QString socketPath, QString logPath, QStringList launcher)
    : _environment(std::move(environment)), _socketPath(std::move(socketPath)), _logPath(std::move(logPath)),
      _launcher(std::move(launcher))
{
    _environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    _environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
    _environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    _environment.insert(QStringLiteral("TESSARO_REDUCED_MOTION"), QStringLiteral("1"));
    _environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    _process.setProcessEnvironment(_environment);
    _process.setProcessChannelMode(QProcess::MergedChannels);
}

AppProcess::~AppProcess()
{
    stop();
}

bool AppProcess::start(QString* failure)
{
    // A socket left by an earlier run would end the wait below at once.
    QFile::remove(_socketPath);
    _process.setStandardOutputFile(_logPath, QIODevice::Append);
    const QStringList argv =
        _launcher + QStringList{QStringLiteral(TESSARO_BINARY), QStringLiteral("--test-bridge"), _socketPath};
    // With a launcher of {"a", "b"}, the program is "a" and its arguments are "b", the binary,
    // "--test-bridge" and the socket path.
    _process.start(argv.first(), argv.mid(1));
    if (!awaitSocket(_socketPath, _process, startLimitMs)) {
        *failure = QStringLiteral("the client did not open its test bridge (see %1)").arg(_logPath);
        return false;
    }
    return _bridge.connectTo(_socketPath, failure);
}

QString AppExit::describe() const
{
    switch (kind) {
    case Kind::Exited: return exitedWith(code);
    case Kind::Crashed: return QStringLiteral("crashed (signal %1)").arg(code);
    case Kind::StillRunning: break;
    }
    return QStringLiteral("still running");
}

QString AppExit::exitedWith(int code)
{
    return QStringLiteral("exited with code %1").arg(code);
}

AppExit AppProcess::waitForExit(int limitMs)
{
    // The running() check comes first because waitForFinished() also returns false for a process
    // that has already ended.
    if (running() && !_process.waitForFinished(limitMs))
        return {AppExit::Kind::StillRunning, 0};
    // After a crash the code is the signal's number.
    const bool crashed = _process.exitStatus() == QProcess::CrashExit;
    return {crashed ? AppExit::Kind::Crashed : AppExit::Kind::Exited, _process.exitCode()};
}

void AppProcess::stop()
{
    if (!running())
        return;
    _process.terminate();
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}
