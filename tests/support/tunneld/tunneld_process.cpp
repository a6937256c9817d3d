/*
 * Runs the controller as a child process and gathers its output in one log that grows across
 * restarts. start() takes that output as its sign of readiness, and kill(), stop() and log()
 * collect what has arrived since. Each start() uses the same paths, so a new run finds the journal
 * and state of the one before.
 */
#include "support/tunneld/tunneld_process.h"

#include <QDeadlineTimer>

TunneldProcess::TunneldProcess(QStringList launcher) : _launcher(std::move(launcher))
{
    _process.setProcessChannelMode(QProcess::MergedChannels);
}

TunneldProcess::~TunneldProcess()
{
    stop();
}

bool TunneldProcess::start(QString* failure)
{
    const QByteArray listening = "listening on " + socketPath().toUtf8();
    // Searches only this run's output; the line of an earlier run would otherwise match at once.
    const qsizetype from = _log.size();
    const QStringList argv = _launcher
        + QStringList{QStringLiteral(TUNNELD_BINARY),
                      "--socket",
                      socketPath(),
                      "--journal",
                      journalPath(),
                      "--state-dir",
                      _dir.filePath(QStringLiteral("state")),
                      "--allow-group",
                      "root",
                      "--poll-interval-ms",
                      "20",
                      "--monitor-interval-ms",
                      "100"};
    // The launcher's first word is the program; with an empty launcher it is the controller
    // itself.
    _process.start(argv.first(), argv.mid(1));
    QDeadlineTimer deadline(15000);
    while (_log.indexOf(listening, from) < 0) {
        // An early exit ends the wait without using up the 15 seconds.
        if (deadline.hasExpired() || _process.state() == QProcess::NotRunning) {
            _log += _process.readAll();
            *failure =
                QStringLiteral("the controller did not open its socket: ") + QString::fromLocal8Bit(_log.mid(from));
            return false;
        }
        _process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        _log += _process.readAll();
    }
    return true;
}

void TunneldProcess::kill()
{
    _process.kill();
    _process.waitForFinished(5000);
    _log += _process.readAll();
}

void TunneldProcess::stop()
{
    // Makes a second stop harmless, as when the destructor follows an explicit stop() or kill().
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    if (!_process.waitForFinished(15000))
        kill();
    _log += _process.readAll();
}

QString TunneldProcess::log()
{
    _log += _process.readAll();
    return QString::fromLocal8Bit(_log);
}
