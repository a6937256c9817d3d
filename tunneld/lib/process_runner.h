#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>

struct ProcessResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool succeeded() const { return started && exitCode == 0; }
    // A short description for logs: the program's own error text, first line only.
    QString describe() const;
};

// Finds a system tool in the fixed system directories only, never through $PATH.
QString findSystemTool(const QString& name);

// Runs a program by argument vector (never through a shell). `input` is written to its
// standard input and closed, which is how secrets reach `wg` without a command line or a
// file. A program that does not finish within `timeout` is killed.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, QByteArray input = {},
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
