/*
 * Starts the panel binary, reads its standard output until the expected listeners have announced
 * their addresses, and stops it on destruction. The constructor does all the waiting, up to about
 * 20 seconds, and reports trouble through started() and failure(), so these come before the
 * address getters. The database and the log live in a temporary directory that outlasts the
 * process, as it is declared first.
 */
#include "support/devpanel/panel_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

PanelProcess::PanelProcess(QStringList extraArguments, QStringList wrapper)
{
    QStringList arguments{"--db",
                          _dir.filePath("panel.sqlite"),
                          "--listen",
                          "127.0.0.1:0",
                          "--ip-lookup-listen",
                          "127.0.0.1:0",
                          "--speed-test-listen",
                          "127.0.0.1:0",
                          "--oauth-listen",
                          "127.0.0.1:0",
                          "--hash-cost",
                          "min"};
    arguments += extraArguments;
    QString program = QStringLiteral(DEVPANEL_BINARY);
    // The wrapper's first word becomes the program and the binary moves behind the rest: {"ip",
    // "netns", "exec", "x"} runs ip with netns exec x, the binary and its options.
    if (!wrapper.isEmpty()) {
        arguments.prepend(program);
        program = wrapper.takeFirst();
        arguments = wrapper + arguments;
    }
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    // Its log goes to a file, so that every line stays readable at any moment.
    _process.setStandardErrorFile(_dir.filePath("panel.log"));
    _process.start(program, arguments);
    static const QRegularExpression line(QStringLiteral(R"(^tessaro-devpanel: (\S+) listening on (\S+)$)"));
    // One listener line each, less those switched off.
    const qsizetype expected =
        4 - extraArguments.filter(QRegularExpression(QStringLiteral("^--no-(ip-lookup|speed-test|oauth)$"))).size();
    QDeadlineTimer deadline(20000);
    QByteArray pending;
    while (_urls.size() < expected && !deadline.hasExpired()) {
        // Ends the wait as soon as the process is gone, with its log as the reason.
        if (_process.state() == QProcess::NotRunning) {
            _failure = QStringLiteral("exited early: ") + log();
            return;
        }
        _process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        pending += _process.readAllStandardOutput();
        // A read can end in the middle of a line; the rest stays in pending until its newline
        // arrives. Lines that do not match are dropped.
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            const auto match = line.match(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
            if (match.hasMatch())
                _urls.insert(match.captured(1), QUrl(match.captured(2)));
        }
    }
    _started = _urls.size() == expected;
    if (!_started)
        _failure = QStringLiteral("no listener lines: ") + log();
}

PanelProcess::~PanelProcess()
{
    stop();
}

int PanelProcess::stop()
{
    // Lets the destructor call this again after a test has already stopped the process.
    if (_process.state() == QProcess::NotRunning)
        return _process.exitCode();
    _process.terminate();
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(2000);
        return -1;
    }
    // Death by a signal also gives -1, as its exit code would mean nothing.
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

QString PanelProcess::log() const
{
    QFile file(_dir.filePath("panel.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
