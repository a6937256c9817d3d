// Store figures: synchronous reads per second, and the time from a write to its
// persistence, beside raw SQLite inserts of the same values with the same pragmas.
#include "core/storage/key_file_key_provider.h"
#include "core/storage/local_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonValue>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBurst = 10000;
constexpr int kSequential = 1000;

QString keyOf(int i)
{
    return QStringLiteral("key%1").arg(i % 1000);
}

QString valueOf(int i)
{
    return QStringLiteral("{\"n\":%1,\"name\":\"small value\"}").arg(i);
}

struct Figures {
    double medianMs;
    double p99Ms;
    double totalMs;
};

Figures figures(std::vector<qint64> nanos, qint64 totalNanos)
{
    std::sort(nanos.begin(), nanos.end());
    const auto at = [&](double q) { return double(nanos[size_t(q * double(nanos.size() - 1))]) / 1e6; };
    return {at(0.5), at(0.99), double(totalNanos) / 1e6};
}

void print(const char* what, const Figures& f)
{
    std::printf("  %-44s median %9.3f ms   p99 %9.3f ms   total %9.1f ms\n", what, f.medianMs, f.p99Ms, f.totalMs);
}

// ---- raw SQLite, same file layout and pragmas as the store ----

struct Raw {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;

    explicit Raw(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
                                "NULL, value BLOB)"})
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO entries(key, kind, value) VALUES(?1, 2, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, &upsert, nullptr);
    }
    ~Raw()
    {
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    void insert(int i)
    {
        const QByteArray k = keyOf(i).toUtf8();
        const QByteArray v = valueOf(i).toUtf8();
        sqlite3_bind_text(upsert, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(upsert) != SQLITE_DONE)
            std::printf("raw insert failed: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(upsert);
    }
};

Figures rawBurst(const QString& dir)
{
    Raw raw(QDir(dir).filePath(QStringLiteral("raw-burst.sqlite")));
    std::vector<qint64> started(kBurst);
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kBurst; ++i) {
        started[size_t(i)] = clock.nsecsElapsed();
        raw.insert(i);
    }
    sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    const qint64 done = clock.nsecsElapsed();
    for (auto& s : started)
        s = done - s; // every insert is durable when the commit returns
    return figures(std::move(started), done);
}

Figures rawSequential(const QString& dir)
{
    Raw raw(QDir(dir).filePath(QStringLiteral("raw-seq.sqlite")));
    std::vector<qint64> latency(kSequential);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSequential; ++i) {
        const qint64 start = clock.nsecsElapsed();
        raw.insert(i);
        latency[size_t(i)] = clock.nsecsElapsed() - start;
    }
    return figures(std::move(latency), clock.nsecsElapsed());
}

// ---- the store ----

QCoro::Task<> timedPut(int i, const QElapsedTimer& clock, std::vector<qint64>& latency)
{
    const qint64 start = clock.nsecsElapsed();
    co_await LocalStore::instance().put(keyOf(i), valueOf(i));
    latency[size_t(i)] = clock.nsecsElapsed() - start;
}

void openStore(const QString& dir, const QString& name)
{
    QCoro::waitFor(LocalStore::open(dir, name, std::make_shared<KeyFileKeyProvider>(QDir(dir).filePath(name + QStringLiteral(".key")))));
}

Figures storeBurst(const QString& dir)
{
    openStore(dir, QStringLiteral("burst"));
    std::vector<qint64> latency(kBurst);
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(kBurst);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kBurst; ++i)
        tasks.push_back(timedPut(i, clock, latency));
    for (auto& t : tasks)
        QCoro::waitFor(t);
    const qint64 total = clock.nsecsElapsed();
    LocalStore::close();
    return figures(std::move(latency), total);
}

Figures storeSequential(const QString& dir)
{
    openStore(dir, QStringLiteral("seq"));
    std::vector<qint64> latency(kSequential);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSequential; ++i)
        QCoro::waitFor(timedPut(i, clock, latency));
    const qint64 total = clock.nsecsElapsed();
    LocalStore::close();
    return figures(std::move(latency), total);
}

void reads(const QString& dir)
{
    openStore(dir, QStringLiteral("reads"));
    auto& store = LocalStore::instance();
    QStringList keys;
    QHash<QString, QJsonValue> plain;
    for (int i = 0; i < 1000; ++i) {
        keys.append(keyOf(i));
        plain.insert(keyOf(i), valueOf(i));
        QCoro::waitFor(store.put(keyOf(i), valueOf(i)));
    }
    constexpr int kReads = 5'000'000;
    qsizetype sink = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kReads; ++i)
        sink += store.get(keys[i % 1000]).toString().size();
    const double storeSeconds = double(clock.nsecsElapsed()) / 1e9;
    clock.restart();
    for (int i = 0; i < kReads; ++i)
        sink += plain.value(keys[i % 1000]).toString().size();
    const double plainSeconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("reads (%d, synchronous):\n  store.get %12.0f reads/s   plain in-memory map %12.0f reads/s   (%lld)\n",
                kReads, kReads / storeSeconds, kReads / plainSeconds, static_cast<long long>(sink % 10));
    LocalStore::close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A folder on the disk the user's documents are on, not a memory file system.
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral(".tessaro-bench-XXXXXX")));
    if (!dir.isValid()) {
        std::printf("could not create a folder for the benchmark\n");
        return 1;
    }
    std::printf("store benchmark (WAL, synchronous=FULL, folder %s)\n", qPrintable(dir.path()));
    reads(dir.path());

    std::printf("%d small writes issued at once, time from each write to its persistence:\n", kBurst);
    const Figures rawB = rawBurst(dir.path());
    const Figures storeB = storeBurst(dir.path());
    print("raw SQLite, one transaction", rawB);
    print("store (group commits, writer thread)", storeB);
    std::printf("  ratio store/raw: median %.2f  p99 %.2f  total %.2f\n", storeB.medianMs / rawB.medianMs,
                storeB.p99Ms / rawB.p99Ms, storeB.totalMs / rawB.totalMs);

    std::printf("%d small writes one after another, each awaited:\n", kSequential);
    const Figures rawS = rawSequential(dir.path());
    const Figures storeS = storeSequential(dir.path());
    print("raw SQLite, one transaction per insert", rawS);
    print("store", storeS);
    std::printf("  ratio store/raw: median %.2f  p99 %.2f  total %.2f\n", storeS.medianMs / rawS.medianMs,
                storeS.p99Ms / rawS.p99Ms, storeS.totalMs / rawS.totalMs);
    return 0;
}
