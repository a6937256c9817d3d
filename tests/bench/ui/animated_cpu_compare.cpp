// CPU of a shown window whose only motion is the slowly turning 320 px orbit, under a
// virtual X screen of its own (Xvfb): the client's shell with the backend start-up chooses
// and with each backend forced, beside the same scene in a bare Qt Quick window with each
// backend. Prints the median of BENCH_RUNS runs (default 3) of BENCH_SECONDS (default 10).
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <algorithm>

namespace {
// Runs each program and backend pair as a child process several times in turn, parses the two-word
// lines it prints into a Run, and lets the run with the median CPU figure stand for the pair. The
// virtual display comes up first, because the children receive its number through DISPLAY, and it
// is stopped only after the last child has ended. The report then sets the shell's own choice
// against the bare window on the same backend.
struct Run {
    QString backend;
    // Stays -1 when the child prints no figure, for instance because it could not start; such a
    // run sorts below the real ones.
    double cpu = -1;
};

Run runOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // The limit has to cover start-up, settling and BENCH_SECONDS, since the children print only
    // at the end.
    process.waitForFinished(180000);
    Run run;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "backend")
            run.backend = QString::fromLatin1(parts[1]);
        else if (parts.size() == 2 && parts[0] == "cpu-percent")
            run.cpu = parts[1].toDouble();
    }
    return run;
}

Run median(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, int runs)
{
    QList<Run> results;
    for (int i = 0; i < runs; ++i)
        results << runOnce(program, arguments, environment);
    std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
    // An even count takes the upper middle: 4 runs give index 2, the third smallest. `runs` must
    // be at least 1, which main ensures.
    return results[results.size() / 2];
}

// Starts Xvfb on a free display and answers its number, or -1.
int startXvfb(QProcess& xvfb)
{
    // With `-displayfd 1` the server picks the display itself and writes the number to its
    // standard output, which is read below.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000))
        return -1;
    // Waits for a whole line, in steps of up to 5 s; if the server exits first, the empty line
    // fails to parse and gives -1.
    while (xvfb.state() == QProcess::Running && !xvfb.canReadLine())
        xvfb.waitForReadyRead(5000);
    bool ok = false;
    const int display = xvfb.readLine().trimmed().toInt(&ok);
    return ok ? display : -1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QProcess xvfb;
    const int display = startXvfb(xvfb);
    if (display < 0) {
        out << "ui animated cpu: SKIP, no Xvfb could be started\n";
        return 0;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("TESSARO_SOFTWARE_RENDER"));

    const QDir dir(QCoreApplication::applicationDirPath());
    const QString shell = dir.filePath(QStringLiteral("bench_ui_animated_shell"));
    const QString minimal = dir.filePath(QStringLiteral("bench_ui_animated_minimal"));
    // Unset, 0 or non-numeric text gives 3 runs; a negative number gives 1.
    const int runs =
        qMax(1, qEnvironmentVariableIntValue("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3);

    const Run chosen = median(shell, {}, environment, runs);
    const Run shellGl = median(shell, {"--backend", "opengl"}, environment, runs);
    const Run shellSoftware = median(shell, {"--backend", "software"}, environment, runs);
    const Run minimalGl = median(minimal, {"--backend", "opengl"}, environment, runs);
    const Run minimalSoftware = median(minimal, {"--backend", "software"}, environment, runs);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    // Like is compared with like: 3.0 % against 2.0 % prints 1.50x. A yardstick of 0 or -1 gives 0
    // instead of a division.
    const Run& yardstick = chosen.backend == QLatin1String("software") ? minimalSoftware : minimalGl;
    const double ratio = yardstick.cpu > 0 ? chosen.cpu / yardstick.cpu : 0;
    out << "ui animated cpu (320 px orbit turning, window shown, Xvfb), % of a core, median of " << runs << "\n";
    out << QString("  shell, chosen backend (%1): %2\n").arg(chosen.backend).arg(chosen.cpu, 0, 'f', 2);
    out << QString("  shell, opengl:   %1    minimal window, opengl:   %2\n")
               .arg(shellGl.cpu, 0, 'f', 2)
               .arg(minimalGl.cpu, 0, 'f', 2);
    out << QString("  shell, software: %1    minimal window, software: %2\n")
               .arg(shellSoftware.cpu, 0, 'f', 2)
               .arg(minimalSoftware.cpu, 0, 'f', 2);
    out << QString("  chosen against the minimal window with the same backend: %1x (goal <= 1.5x and <= 3 %)\n")
               .arg(ratio, 0, 'f', 2);
    return 0;
}
