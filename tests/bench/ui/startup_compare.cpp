// Runs the client's shell and the minimal window alternately, several times, and prints
// the median time to the first frame and the median peak memory of each.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTextStream>

#include <algorithm>

namespace {
// Starts two benchmark programs in turn as child processes and reads their figures from the text
// they print. Each run adds its numbers to the lists of its program, and once the runs are over
// the lists are reduced to medians and printed as ratios of the shell to the minimal window. Only
// these lists pass from one run to the next, so a run that prints no figure simply adds none.
struct Figures {
    QList<double> firstFrame;
    QList<double> firstFrameCpu; // steadier than wall time when other work shares the cores
    QList<double> peakRss;
};

// -1 stands for a list without figures; when the minimal window has none, the guards in main print
// a ratio of 0. An even count takes the upper middle value: of 4 sorted figures, the one at index
// 2.
double median(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runOnce(const QString& program, Figures& figures)
{
    QProcess process;
    process.start(program, {});
    process.waitForFinished(60000);
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Lines that are not exactly a name and a number are skipped.
        if (parts.size() != 2)
            continue;
        if (parts[0] == "first-frame-ms")
            figures.firstFrame << parts[1].toDouble();
        else if (parts[0] == "first-frame-cpu-ms")
            figures.firstFrameCpu << parts[1].toDouble();
        else if (parts[0] == "peak-rss-kib")
            figures.peakRss << parts[1].toDouble() / 1024.0;
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QDir dir(QCoreApplication::applicationDirPath());
    // Unset, 0 or unreadable means 7 runs; a negative value is raised to 1.
    const int runs =
        qMax(1, qEnvironmentVariableIntValue("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 7);
    Figures shell, minimal;
    for (int i = 0; i < runs; ++i) {
        runOnce(dir.filePath("bench_ui_minimal_window"), minimal);
        runOnce(dir.filePath("bench_ui_shell"), shell);
    }
    QTextStream out(stdout);
    const double sf = median(shell.firstFrame), mf = median(minimal.firstFrame);
    const double sc = median(shell.firstFrameCpu), mc = median(minimal.firstFrameCpu);
    const double sm = median(shell.peakRss), mm = median(minimal.peakRss);
    out << "ui start-up, median of " << runs << " runs each\n";
    out << QString("  first frame: shell %1 ms, minimal window %2 ms, ratio %3 (goal <= 3)\n")
               .arg(sf, 0, 'f', 1)
               .arg(mf, 0, 'f', 1)
               .arg(mf > 0 ? sf / mf : 0, 0, 'f', 2);
    out << QString("  CPU to the first frame: shell %1 ms, minimal window %2 ms, ratio %3\n")
               .arg(sc, 0, 'f', 1)
               .arg(mc, 0, 'f', 1)
               .arg(mc > 0 ? sc / mc : 0, 0, 'f', 2);
    out << QString("  peak memory: shell %1 MiB, minimal window %2 MiB, ratio %3 (goal <= 1.5)\n")
               .arg(sm, 0, 'f', 1)
               .arg(mm, 0, 'f', 1)
               .arg(mm > 0 ? sm / mm : 0, 0, 'f', 2);
    return 0;
}
