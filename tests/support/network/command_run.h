#pragma once

#include <QString>
#include <QStringList>

// Helpers of the tests that build namespaces and read tunnel texts.
struct CommandRun {
    int code = -1;
    QString output;
};

// Runs a program with an argument vector (never a shell), standard output and error
// together; code -1 when it did not start or had to be killed at the limit.
CommandRun runCommand(const QStringList& argv, int timeoutMs = 20000);

// The value of a "Key = value" line of a wg-quick text, or empty.
QString wgQuickValue(const QString& config, const QString& key);
