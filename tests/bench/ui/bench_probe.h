#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <optional>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

// Milliseconds since this process started (from the kernel's start time of the process).
inline double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

// Peak resident memory in KiB.
inline long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// CPU time (user + system) of this process in milliseconds.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// CPU time of one thread in milliseconds, by the thread's CPU clock.
inline double threadCpuMs(clockid_t threadClock)
{
    timespec used{};
    clock_gettime(threadClock, &used);
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

// Share of one core (percent) that this process uses while its event loop runs for
// `seconds` of real time, less what the thread with the CPU clock `excluded` used.
inline double cpuPercentOver(QCoreApplication& app, int seconds, std::optional<clockid_t> excluded = std::nullopt)
{
    const auto used = [excluded] { return cpuMs() - (excluded ? threadCpuMs(*excluded) : 0.0); };
    const double cpu0 = used();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::exit(0); });
    app.exec();
    return (used() - cpu0) / wall.elapsed() * 100.0;
}
