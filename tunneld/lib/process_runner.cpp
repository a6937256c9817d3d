/*
 * Runs external tools as child processes without blocking the event loop while they work.
 * runProcess() resolves the program's path, starts it, feeds its input and collects both output
 * streams into a ProcessResult. Callers tell a program that never ran from one that failed by the
 * started flag, which describe() also checks first.
 */
#include "process_runner.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStandardPaths>

QString ProcessResult::describe() const
{
    if (!started)
        return QStringLiteral("could not be started");
    // Standard output stands in when the error stream is empty. Trimming comes before the cut, so
    // leading blank lines cannot leave the first line empty.
    QString text = QString::fromUtf8(err.isEmpty() ? out : err).trimmed();
    text = text.section(QLatin1Char('\n'), 0, 0).left(200);
    return QStringLiteral("exit code %1%2").arg(exitCode).arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text);
}

QString findSystemTool(const QString& name)
{
    static const QStringList dirs{QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin"),
                                  QStringLiteral("/usr/sbin"),       QStringLiteral("/usr/bin"),
                                  QStringLiteral("/sbin"),           QStringLiteral("/bin")};
    return QStandardPaths::findExecutable(name, dirs);
}

// Arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, QByteArray input,
                                      std::chrono::milliseconds timeout)
{
    ProcessResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A fixed, minimal environment: the tools need nothing from ours, and the locale must
    // not change their output.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    const QString path = program.startsWith(QLatin1Char('/')) ? program : findSystemTool(program);
    if (path.isEmpty())
        co_return result;
    if (!co_await qCoro(process).start(path, arguments))
        co_return result;
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // A tool that reads to end of file would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!co_await qCoro(process).waitForFinished(timeout)) {
        process.kill();
        // Blocks for up to a second so the killed child is reaped before process is destroyed.
        process.waitForFinished(1000);
        result.exitCode = -1;
        result.err = "timed out";
        co_return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // After a crash exitCode() is not meaningful, so -1 is reported.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    co_return result;
}
