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
#include <ctime>
#include <optional>
#include <vector>

namespace {

// Ten times the number of distinct keys, so a burst writes each key ten times.
constexpr int kBurst = 10000;
constexpr int kSequential = 1000;
// The machine is shared: each scenario runs several rounds, raw and store alternating, and
// the round with the lowest median of each is compared.
constexpr int kRounds = 5;

// Keys wrap after 1000: 2500 gives "key500". In a burst the first 1000 writes insert rows and the
// rest update them, while a sequential run only inserts.
QString keyOf(int i)
{
    return QStringLiteral("key%1").arg(i % 1000);
}

QString valueOf(int i)
{
    return QStringLiteral("{\"n\":%1,\"name\":\"small value\"}").arg(i);
}

// Result of one scenario in one round. The first three come from figures(); cpuMs stays 0 until
// compare fills it in.
struct Figures {
    double medianMs;
    double p99Ms;
    double totalMs;
    double cpuMs = 0; // processor time of the whole process (both threads) for the scenario
};

// Reduces latencies to median and p99 by index, rounding down without interpolation: for 1000
// samples p99 is int(0.99 * 999) = 989. The list must not be empty, or size() - 1 would wrap
// around.
Figures figures(std::vector<qint64> nanos, qint64 totalNanos)
{
    std::sort(nanos.begin(), nanos.end());
    const auto at = [&](double q) { return double(nanos[size_t(q * double(nanos.size() - 1))]) / 1e6; };
    return {at(0.5), at(0.99), double(totalNanos) / 1e6};
}

// Only the difference between two readings means anything. Time spent waiting for the disk does
// not count, but work on other threads does.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void print(const char* what, const Figures& f)
{
    std::printf("  %-40s median %9.3f ms   p99 %9.3f ms   total %8.1f ms   cpu %8.1f ms\n", what, f.medianMs, f.p99Ms,
                f.totalMs, f.cpuMs);
}

// ---- raw SQLite, same file layout and pragmas as the store ----

struct Raw {
    // Both handles belong to this object, from its constructor to its destructor.
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;

    explicit Raw(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
                                "NULL, value BLOB)"})
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        // Prepared once, so an insert pays only for binding and running. The conflict clause is
        // needed because burst keys repeat.
        sqlite3_prepare_v2(db,
                           "INSERT INTO entries(key, kind, value) VALUES(?1, 2, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, &upsert, nullptr);
    }
    ~Raw()
    {
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    void insert(int i)
    {
        const QByteArray k = keyOf(i).toUtf8();
        const QByteArray v = valueOf(i).toUtf8();
        // SQLITE_TRANSIENT has SQLite take its own copy of the bytes, which is part of the
        // measured insert.
        sqlite3_bind_text(upsert, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(upsert) != SQLITE_DONE)
            std::printf("raw insert failed: %s\n", sqlite3_errmsg(db));
        // Makes the statement ready to be bound and run again for the next value.
        sqlite3_reset(upsert);
    }
};

// Issues all inserts within one transaction. A write's latency runs from its own start to the
// shared commit, so the earliest writes have the longest. Opening the database happens before the
// clock starts.
Figures rawBurst(const QString& dir, int round)
{
    Raw raw(QDir(dir).filePath(QStringLiteral("raw-burst-%1.sqlite").arg(round)));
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

// No transaction is opened, so SQLite commits each insert by itself and every latency includes a
// wait for the disk.
Figures rawSequential(const QString& dir, int round)
{
    Raw raw(QDir(dir).filePath(QStringLiteral("raw-seq-%1.sqlite").arg(round)));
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

QCoro::Task<> timedPut(int i, const QElapsedTimer& clock, std::vector<qint64>& latency, qint64& lastDone)
{
    // The clock, the latency list and lastDone are references held across the await, so the caller
    // must keep them alive until the task ends.
    const qint64 start = clock.nsecsElapsed();
    co_await LocalStore::instance().put(keyOf(i), valueOf(i));
    // Each finishing write overwrites this, so once all are done it holds the time of the latest
    // completion.
    lastDone = clock.nsecsElapsed();
    latency[size_t(i)] = lastDone - start;
}

// LocalStore is reached through one shared instance, so each scenario closes it before the next
// one opens its own. The key file lies beside the store under the same name.
void openStore(const QString& dir, const QString& name)
{
    QCoro::waitFor(LocalStore::open(
        dir, name, std::make_shared<KeyFileKeyProvider>(QDir(dir).filePath(name + QStringLiteral(".key")))));
}

Figures storeBurst(const QString& dir, int round)
{
    openStore(dir, QStringLiteral("burst-%1").arg(round));
    std::vector<qint64> latency(kBurst);
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(kBurst);
    QElapsedTimer clock;
    clock.start();
    qint64 lastDone = 0;
    // QCoro tasks start running when called, so all the writes are issued here before the first
    // one is waited for.
    for (int i = 0; i < kBurst; ++i)
        tasks.push_back(timedPut(i, clock, latency, lastDone));
    // Waiting in order does not distort the latencies, because each task records its own
    // completion time.
    for (auto& t : tasks)
        QCoro::waitFor(t);
    // Taken from the last completion rather than from the clock now, which leaves out the
    // remaining steps of the waiting loop.
    const qint64 total = lastDone;
    LocalStore::close();
    return figures(std::move(latency), total);
}

Figures storeSequential(const QString& dir, int round)
{
    openStore(dir, QStringLiteral("seq-%1").arg(round));
    std::vector<qint64> latency(kSequential);
    QElapsedTimer clock;
    clock.start();
    qint64 lastDone = 0;
    // The next write is issued only once the previous one has finished, so there is never a second
    // write to group with it.
    for (int i = 0; i < kSequential; ++i)
        QCoro::waitFor(timedPut(i, clock, latency, lastDone));
    const qint64 total = clock.nsecsElapsed();
    LocalStore::close();
    return figures(std::move(latency), total);
}

void reads(const QString& dir)
{
    openStore(dir, QStringLiteral("reads"));
    auto& store = LocalStore::instance();
    // The keys are formatted ahead, so the timed loops measure lookups and not string building.
    // The hash holds the same values as the store for comparison.
    QStringList keys;
    QHash<QString, QJsonValue> plain;
    for (int i = 0; i < 1000; ++i) {
        keys.append(keyOf(i));
        plain.insert(keyOf(i), valueOf(i));
        QCoro::waitFor(store.put(keyOf(i), valueOf(i)));
    }
    constexpr int kReads = 5'000'000;
    // Adding up the lengths and printing a digit of the sum keeps the compiler from dropping the
    // reads as unused.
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

using Scenario = Figures (*)(const QString&, int);

// Runs both scenarios in turn in each round and keeps, for each side, the whole round with the
// lowest median. The p99, total and cpu printed are those of that round, not the best seen.
void compare(const char* title, int count, const QString& dir, Scenario raw, const char* rawName, Scenario store,
             const char* storeName)
{
    std::printf("%d %s (%d rounds, best of each):\n", count, title, kRounds);
    std::optional<Figures> bestRaw;
    std::optional<Figures> bestStore;
    for (int round = 0; round < kRounds; ++round) {
        // These readings enclose the whole scenario, so cpu includes opening and closing the
        // database, which the wall-clock total leaves out.
        double cpu = processCpuMs();
        Figures r = raw(dir, round);
        r.cpuMs = processCpuMs() - cpu;
        cpu = processCpuMs();
        Figures s = store(dir, round);
        s.cpuMs = processCpuMs() - cpu;
        // The first round always fills the empty optional, so both can be dereferenced after the
        // loop as long as kRounds is at least 1.
        if (!bestRaw || r.medianMs < bestRaw->medianMs)
            bestRaw = r;
        if (!bestStore || s.medianMs < bestStore->medianMs)
            bestStore = s;
    }
    print(rawName, *bestRaw);
    print(storeName, *bestStore);
    std::printf("  ratio store/raw: median %.2f  p99 %.2f  total %.2f  cpu %.2f\n",
                bestStore->medianMs / bestRaw->medianMs, bestStore->p99Ms / bestRaw->p99Ms,
                bestStore->totalMs / bestRaw->totalMs, bestStore->cpuMs / bestRaw->cpuMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A folder on the disk the user's documents are on, not a memory file system.
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral(".tessaro-bench-XXXXXX")));
    // Without a writable home folder there is nothing to measure on, so the run fails here.
    if (!dir.isValid()) {
        std::printf("could not create a folder for the benchmark\n");
        return 1;
    }
    std::printf("store benchmark (WAL, synchronous=FULL, folder %s)\n", qPrintable(dir.path()));
    reads(dir.path());

    compare("small writes issued at once, time from each write to its persistence", kBurst, dir.path(), rawBurst,
            "raw SQLite, one transaction", storeBurst, "store (group commits, writer thread)");
    compare("small writes one after another, each awaited", kSequential, dir.path(), rawSequential,
            "raw SQLite, one transaction per insert", storeSequential, "store");
    return 0;
}
