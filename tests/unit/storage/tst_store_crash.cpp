// Kills a process that is writing to the store at an arbitrary moment and checks that
// every write it had seen reported as persisted survives and that the file opens cleanly.
// The writer is this test binary, started again with --write-until-killed <folder>.
#include "core/storage/key_file_key_provider.h"
#include "core/storage/local_store.h"
#include "store_test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

const char* const kWriterFlag = "--write-until-killed";

QString keyOf(int i)
{
    return QStringLiteral("k%1").arg(i);
}

// Values of varied sizes, so that batches span many pages of the write-ahead log.
QString valueOf(int i)
{
    return QStringLiteral("value-%1:").arg(i).repeated(1 + (i * 37) % 300);
}

std::shared_ptr<KeyFileKeyProvider> keysIn(const QString& dir)
{
    return std::make_shared<KeyFileKeyProvider>(QDir(dir).filePath(QStringLiteral("tessaro.key")));
}

void report(char kind, int i)
{
    std::printf("%c %d\n", kind, i);
    std::fflush(stdout);
}

QCoro::Task<> writeAndReport(QString key, QJsonValue value, char kind, int i)
{
    co_await LocalStore::instance().put(key, std::move(value));
    report(kind, i);
}

// Bursts of writes that are not awaited one by one, so that they share commits, plus a
// protected value overwritten in every burst.
QCoro::Task<> writeUntilKilled(QString dir)
{
    try {
        co_await LocalStore::open(dir, QStringLiteral("tessaro"), keysIn(dir));
        for (int i = 0;;) {
            std::vector<QCoro::Task<>> burst;
            const int size = 1 + i % 23;
            for (int n = 0; n < size; ++n, ++i)
                burst.push_back(writeAndReport(keyOf(i), valueOf(i), 'k', i));
            burst.push_back(writeAndReport(QStringLiteral("apiToken"), QStringLiteral("token-%1").arg(i), 't', i));
            for (auto& task : burst)
                co_await task;
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "writer failed: %s\n", qPrintable(failure.describe()));
    }
    QCoreApplication::exit(1);
}

} // namespace

class TestStoreCrash : public QObject {
    Q_OBJECT
private slots:
    void reportedWritesSurviveKill_data();
    void reportedWritesSurviveKill();
};

void TestStoreCrash::reportedWritesSurviveKill_data()
{
    QTest::addColumn<int>("killAfter");
    QTest::newRow("early") << 5;
    QTest::newRow("mid-run") << 400;
    QTest::newRow("later") << 1500;
}

void TestStoreCrash::reportedWritesSurviveKill()
{
    QFETCH(int, killAfter);
    QTemporaryDir dir;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.setStandardErrorFile(QProcess::nullDevice());
    writer.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriterFlag), dir.path()});
    QVERIFY(writer.waitForStarted());

    QByteArray output;
    while (output.count('\n') < killAfter) {
        QVERIFY2(writer.state() == QProcess::Running, "the writer ended by itself");
        if (writer.waitForReadyRead(30000))
            output += writer.readAllStandardOutput();
    }
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    output += writer.readAllStandardOutput(); // reported before the kill, still in the pipe

    QList<int> keys;
    int lastToken = -1;
    for (const QByteArray& line : output.split('\n')) {
        const auto parts = line.split(' ');
        if (parts.size() != 2)
            continue; // a line cut off by the kill
        if (parts[0] == "k")
            keys.append(parts[1].toInt());
        else if (parts[0] == "t")
            lastToken = std::max(lastToken, parts[1].toInt());
    }
    QVERIFY(keys.size() >= killAfter / 2);

    LogCapture log;
    QCoro::waitFor(LocalStore::open(dir.path(), QStringLiteral("tessaro"), keysIn(dir.path())));
    QVERIFY2(!log.contains(QStringLiteral("damaged")), qPrintable(log.lines().join(u'\n')));
    auto& store = LocalStore::instance();
    for (int i : std::as_const(keys))
        QCOMPARE(store.get(keyOf(i)), QJsonValue(valueOf(i)));
    if (lastToken >= 0) {
        const QString token = store.get(QStringLiteral("apiToken")).toString();
        QVERIFY2(token.startsWith(QLatin1String("token-")), qPrintable(token));
        QVERIFY(token.mid(6).toInt() >= lastToken);
    }
    LocalStore::close();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kWriterFlag) == 0) {
        auto task = writeUntilKilled(QString::fromLocal8Bit(argv[2]));
        return app.exec();
    }
    TestStoreCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_crash.moc"
