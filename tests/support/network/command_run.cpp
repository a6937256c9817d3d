/*
 * Runs outside programs to their end within a time limit, and picks single values out of
 * configuration text.
 */
#include "support/network/command_run.h"

#include <QProcess>
#include <QRegularExpression>

CommandRun runCommand(const QStringList& argv, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(argv.first(), argv.mid(1));
    CommandRun result;
    // The result still holds its defaults here: code -1 and no output.
    if (!process.waitForStarted(5000))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        // Output gathered before the limit is discarded.
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString wgQuickValue(const QString& config, const QString& key)
{
    // The key is matched literally and the first matching line wins: "MTU = 1420" gives "1420" for
    // MTU.
    return QRegularExpression(QStringLiteral("^%1 = (.+)$").arg(QRegularExpression::escape(key)),
                              QRegularExpression::MultilineOption)
        .match(config)
        .captured(1)
        .trimmed();
}
