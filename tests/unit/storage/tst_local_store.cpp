// The store against real SQLite files in temporary folders.
#include "core/storage/key_file_key_provider.h"
#include "core/storage/local_store.h"
#include "store_test_helpers.h"
#include "support/temp_store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Makes every file write of this process beyond `bytes` fail (EFBIG), as a full disk would.
class FileSizeLimit {
public:
    // Lowers only the soft limit: an unprivileged process may raise that again up to the hard
    // limit, which the destructor relies on. The limit counts file offsets, not bytes written, and
    // holds for the whole process, so keep the object's scope tight.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns EFBIG and the store can report a failure.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_saved);
        rlimit limit = _saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_saved); }

private:
    rlimit _saved{};
};

// Bigger than the limit above, so that its commit cannot reach the disk.
QString oversized()
{
    // 2,097,152 characters against a limit of 1,048,576 bytes.
    return QString(2 * 1024 * 1024, u'x');
}
constexpr rlim_t kLimit = 1024 * 1024;

// Awaits each put before the next, so the entries are written one by one. Each value carries its
// own index, which lets a reader tell a wrong value from a right one: key7 holds "value-7-" eight
// times, 64 characters.
void writeMany(int count)
{
    for (int i = 0; i < count; ++i)
        QCoro::waitFor(
            LocalStore::instance().put(QStringLiteral("key%1").arg(i), QStringLiteral("value-%1-").arg(i).repeated(8)));
}

} // namespace

// The tests share the one process-wide LocalStore::instance(), so each opens its own temporary
// folder and none may leave the store open for the next.
class TestLocalStore : public QObject {
    Q_OBJECT
private slots:
    void readsSeeWritesAtOnce();
    void refusesOtherValueTypes_data();
    void refusesOtherValueTypes();
    void reopenKeepsValuesAndDeletions();
    void failedWriteIsUndone_data();
    void failedWriteIsUndone();
    void damagedFileStillOpens_data();
    void damagedFileStillOpens();
    void unusableFolderKeepsRunning();
    void writeAheadLogIsCheckpointed();
    void filesAreUserOnly();
};

void TestLocalStore::readsSeeWritesAtOnce()
{
    TempStore temp;
    auto& store = LocalStore::instance();
    QVERIFY(LocalStore::isOpen());
    QVERIFY(store.get(QStringLiteral("missing")).isUndefined());

    // The tasks are kept and not awaited yet. The reads below therefore run before this thread has
    // waited for any write.
    auto text = store.put(QStringLiteral("themeMode"), QStringLiteral("dark"));
    auto flag = store.put(QStringLiteral("onboard"), true);
    // Null is a value of its own: the key exists and reads as null, while a missing key reads as
    // undefined.
    auto null = store.put(QStringLiteral("tokenExpiresAt"), QJsonValue(QJsonValue::Null));
    // Visible before anything reached the disk.
    QCOMPARE(store.get(QStringLiteral("themeMode")), QJsonValue(QStringLiteral("dark")));
    QCOMPARE(store.get(QStringLiteral("onboard")), QJsonValue(true));
    QVERIFY(store.get(QStringLiteral("tokenExpiresAt")).isNull());
    QVERIFY(store.contains(QStringLiteral("tokenExpiresAt")));

    auto gone = store.remove(QStringLiteral("onboard"));
    QVERIFY(!store.contains(QStringLiteral("onboard")));
    QVERIFY(store.get(QStringLiteral("onboard")).isUndefined());

    // Tasks can only be moved, and an initializer list would copy them, so the loop goes over
    // pointers. Reading again afterwards shows that finishing the earlier put of "onboard" does
    // not bring the removed key back.
    for (auto* task : {&text, &flag, &null, &gone})
        QVERIFY(!failureOf(std::move(*task)));
    QCOMPARE(store.get(QStringLiteral("themeMode")), QJsonValue(QStringLiteral("dark")));
    QVERIFY(!store.contains(QStringLiteral("onboard")));
}

void TestLocalStore::refusesOtherValueTypes_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("number") << QJsonValue(42);
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("a"), 1}});
    QTest::newRow("array") << QJsonValue(QJsonArray{1, 2});
    // Undefined is what get() answers for a missing key, so storing it would make the two cases
    // indistinguishable.
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined);
}

void TestLocalStore::refusesOtherValueTypes()
{
    QFETCH(QJsonValue, value);
    TempStore temp;
    auto& store = LocalStore::instance();
    // An accepted value goes in first, so the test can see that a refused put leaves the old value
    // in memory.
    QVERIFY(!failureOf(store.put(QStringLiteral("server"), QStringLiteral("kept"))));

    const auto failure = failureOf(store.put(QStringLiteral("server"), value));
    QVERIFY(failure);
    QVERIFY(failure->isLocalDatabase());
    QCOMPARE(store.get(QStringLiteral("server")), QJsonValue(QStringLiteral("kept")));
}

void TestLocalStore::reopenKeepsValuesAndDeletions()
{
    TempStore temp;
    // Covers two-, three- and four-byte UTF-8 sequences; the last character is also a surrogate
    // pair in a QString.
    const QString unicode = QStringLiteral("{\"name\":\"Zürich – 東京 🚀\"}");
    {
        auto& store = LocalStore::instance();
        QVERIFY(!failureOf(store.put(QStringLiteral("server"), unicode)));
        QVERIFY(!failureOf(store.put(QStringLiteral("onboard"), true)));
        QVERIFY(!failureOf(store.put(QStringLiteral("vpnDisclosureAccepted"), false)));
        QVERIFY(!failureOf(store.put(QStringLiteral("tokenExpiresAt"), QJsonValue(QJsonValue::Null))));
        QVERIFY(!failureOf(store.put(QStringLiteral("apiToken"), QStringLiteral("secret-token"))));
        QVERIFY(!failureOf(store.put(QStringLiteral("deviceId"), QStringLiteral("d1"))));
        QVERIFY(!failureOf(store.remove(QStringLiteral("deviceId"))));
        QVERIFY(!failureOf(store.put(QStringLiteral("themeMode"), QStringLiteral("light"))));
        // Written and not awaited: closing still persists it.
        auto pending = store.put(QStringLiteral("themeMode"), QStringLiteral("dark"));
    }
    // The unawaited task has already been destroyed at the end of the block above, so its write
    // must survive without the caller holding on to it. It is also the second put to the same key,
    // so "dark" has to win over "light".
    temp.reopen();
    auto& store = LocalStore::instance();
    QCOMPARE(store.get(QStringLiteral("server")), QJsonValue(unicode));
    QCOMPARE(store.get(QStringLiteral("onboard")), QJsonValue(true));
    QCOMPARE(store.get(QStringLiteral("vpnDisclosureAccepted")), QJsonValue(false));
    QVERIFY(store.get(QStringLiteral("tokenExpiresAt")).isNull());
    QCOMPARE(store.get(QStringLiteral("apiToken")), QJsonValue(QStringLiteral("secret-token")));
    QVERIFY(!store.contains(QStringLiteral("deviceId")));
    QCOMPARE(store.get(QStringLiteral("themeMode")), QJsonValue(QStringLiteral("dark")));
}

void TestLocalStore::failedWriteIsUndone_data()
{
    QTest::addColumn<bool>("hadValue");
    QTest::addColumn<bool>("laterWrite");
    QTest::addColumn<bool>("isDeletion");
    // Without a later write the key returns to what the file holds; a later write that
    // persists supersedes the failed one.
    QTest::newRow("restores the previous value") << true << false << false;
    QTest::newRow("restores a missing key") << false << false << false;
    QTest::newRow("later write supersedes") << true << true << false;
    QTest::newRow("failed deletion restores") << true << false << true;
}

// Makes a commit fail under the size limit, checks what memory shows, then lifts the limit and
// reopens to compare the file with memory.
void TestLocalStore::failedWriteIsUndone()
{
    QFETCH(bool, hadValue);
    QFETCH(bool, laterWrite);
    QFETCH(bool, isDeletion);
    TempStore temp;
    auto& store = LocalStore::instance();
    const QString key = QStringLiteral("servers");
    const QString big = oversized();
    if (hadValue)
        QVERIFY(!failureOf(store.put(key, isDeletion ? big : QStringLiteral("before"))));
    // Undefined when the key was never written, so the same comparison later also covers the
    // return to a missing key.
    const QJsonValue before = store.get(key);

    std::optional<Failure> failure;
    std::optional<Failure> laterFailure;
    {
        // The tasks must be awaited inside this block. Once the limit is lifted, the large commit
        // would succeed and there would be no failure to observe.
        FileSizeLimit limit(kLimit);
        if (isDeletion) {
            // A deletion of a large value rewrites little; make the file unwritable by size
            // first, by growing another key in the same batch.
            auto grow = store.put(QStringLiteral("telemetryQueue"), big);
            auto del = store.remove(key);
            QVERIFY(!store.contains(key));
            // The result is dropped here because the partner's outcome is checked below, by its
            // key being absent.
            failureOf(std::move(grow));
            failure = failureOf(std::move(del));
        } else {
            auto failing = store.put(key, big);
            QCOMPARE(store.get(key), QJsonValue(big));
            std::optional<QCoro::Task<>> later;
            if (laterWrite)
                later = store.put(key, QStringLiteral("after"));
            // With a later write queued, undoing this one must not put "before" back over "after":
            // the key already belongs to the newer write.
            failure = failureOf(std::move(failing));
            if (later)
                laterFailure = failureOf(std::move(*later));
        }
    }

    if (isDeletion) {
        // The deletion itself fits; only its batch partner fails. Either way memory and file agree.
        if (failure) {
            QVERIFY(failure->isLocalDatabase());
            QCOMPARE(store.get(key), before);
        } else {
            QVERIFY(!store.contains(key));
        }
        QVERIFY(!store.contains(QStringLiteral("telemetryQueue")));
    } else {
        QVERIFY(failure);
        QVERIFY(failure->isLocalDatabase());
        QVERIFY(!laterFailure);
        if (laterWrite)
            QCOMPARE(store.get(key), QJsonValue(QStringLiteral("after")));
        else
            QCOMPARE(store.get(key), before);
    }
    // Taken before the reopen, as the reopened store knows only what the file holds.
    const QJsonValue afterFailure = store.get(key);

    // The store keeps working once the disk has room again, and the file agrees with memory.
    QVERIFY(!failureOf(store.put(QStringLiteral("onboard"), true)));
    temp.reopen();
    QCOMPARE(LocalStore::instance().get(key), afterFailure);
    QCOMPARE(LocalStore::instance().get(QStringLiteral("onboard")), QJsonValue(true));
}

void TestLocalStore::damagedFileStillOpens_data()
{
    QTest::addColumn<QString>("damage");
    // True demands that at least one entry survives. False demands nothing, so an entry that does
    // survive is no error.
    QTest::addColumn<bool>("expectKept");
    QTest::newRow("garbage file") << QStringLiteral("garbage") << false;
    QTest::newRow("truncated file") << QStringLiteral("truncate") << true;
    QTest::newRow("damaged middle page") << QStringLiteral("middle") << true;
    QTest::newRow("garbage tail") << QStringLiteral("tail") << true;
    QTest::newRow("garbage write-ahead log") << QStringLiteral("wal") << true;
    QTest::newRow("folder in place of the file") << QStringLiteral("folder") << false;
}

// Fills the store, closes it, damages the file in one way, and reopens it. Entries may be lost,
// but a surviving one must be unaltered and a loss must be logged, except in the folder case.
void TestLocalStore::damagedFileStillOpens()
{
    QFETCH(QString, damage);
    QFETCH(bool, expectKept);
    TempStore temp;
    const int count = 300;
    writeMany(count);
    temp.close();

    const QString path = temp.filePath();
    QFile file(path);
    const qint64 size = file.size();
    // More than 32,768 bytes, so that the cut at half and the overwritten block at offset 16,384
    // both fall inside existing data.
    QVERIFY(size > 8 * 4096);
    QByteArray noise(4096, Qt::Uninitialized);
    for (auto& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    if (damage == QLatin1String("garbage")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(noise.repeated(4));
    } else if (damage == QLatin1String("truncate")) {
        // The extra 100 bytes make the cut fall within a page: a file of 40,960 bytes shrinks to
        // 20,580, five pages of 4096 and a fragment.
        QVERIFY(file.resize(size / 2 + 100));
    } else if (damage == QLatin1String("middle")) {
        // ReadWrite keeps the existing content, so just the 4096 bytes from offset 16,384 change
        // and the file header stays intact.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(4096 * 4);
        file.write(noise);
    } else if (damage == QLatin1String("tail")) {
        QVERIFY(file.open(QIODevice::Append));
        // 1000 bytes is less than a page, so the file length is no longer a whole number of pages.
        file.write(noise.left(1000));
    } else if (damage == QLatin1String("wal")) {
        QFile wal(path + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write(noise.repeated(3));
    } else if (damage == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        // The inner folder keeps the directory from being empty, so a plain removal of it would
        // fail.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    }
    // Flushes the buffered noise to disk; without this the store could reopen a file that is not
    // damaged yet.
    file.close();

    LogCapture log;
    temp.reopen();
    auto& store = LocalStore::instance();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const QJsonValue value = store.get(QStringLiteral("key%1").arg(i));
        if (value.isUndefined())
            continue;
        ++kept; // whatever is kept is exactly what was written
        QCOMPARE(value, QJsonValue(QStringLiteral("value-%1-").arg(i).repeated(8)));
    }
    if (expectKept)
        QVERIFY2(kept > 0, qPrintable(log.lines().join(u'\n')));
    const bool movedAside = log.contains(QStringLiteral("moved it aside"));
    if (kept < count)
        QVERIFY2(movedAside || damage == QLatin1String("folder"), qPrintable(log.lines().join(u'\n')));
    if (movedAside) {
        const auto aside = QDir(temp.directory()).entryList({QStringLiteral("tessaro.sqlite.damaged-*")});
        QVERIFY(!aside.isEmpty());
    }

    // Whatever happened, the store takes new writes and opens cleanly afterwards.
    QVERIFY(!failureOf(store.put(QStringLiteral("onboard"), true)));
    // A fresh capture, so that messages about the first, damaged opening do not count against this
    // one.
    LogCapture second;
    temp.reopen();
    QCOMPARE(LocalStore::instance().get(QStringLiteral("onboard")), QJsonValue(true));
    QVERIFY2(!second.contains(QStringLiteral("damaged")), qPrintable(second.lines().join(u'\n')));
}

void TestLocalStore::unusableFolderKeepsRunning()
{
    // The folder is a file: nothing can be created there. The program runs on, every write
    // fails visibly and is undone, and the reason is logged.
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("not-a-folder"));
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture log;
    // The key file goes into the usable outer folder. That way the blocked store folder is what
    // fails, not the key.
    QCoro::waitFor(LocalStore::open(blocked, QStringLiteral("tessaro"),
                                    std::make_shared<KeyFileKeyProvider>(dir.filePath(QStringLiteral("k")))));
    QVERIFY(LocalStore::isOpen());
    auto& store = LocalStore::instance();
    const auto failure = failureOf(store.put(QStringLiteral("themeMode"), QStringLiteral("dark")));
    QVERIFY(failure);
    QVERIFY(failure->isLocalDatabase());
    QVERIFY(!store.contains(QStringLiteral("themeMode")));
    QVERIFY(log.contains(QStringLiteral("will not be kept")));
    LocalStore::close();
}

QTEST_GUILESS_MAIN(TestLocalStore)
// Checkpoints run on the writer thread after a batch is reported: the log is still copied
// back into the file and reused, so it does not grow with every write.
void TestLocalStore::writeAheadLogIsCheckpointed()
{
    TempStore temp;
    auto& store = LocalStore::instance();
    // About 64 pages a write, each time all different (SQLite skips rewriting unchanged
    // overflow pages), about 3,000 pages in all.
    const auto value = [](int i) { return QString(256 * 1024, QChar(u'a' + i % 26)); };
    for (int i = 0; i < 48; ++i)
        QVERIFY(!failureOf(store.put(QStringLiteral("catalogue"), value(i))));
    // Measured while the store is open, because SQLite normally deletes the log when the last
    // connection closes.
    const qint64 wal = QFileInfo(temp.filePath() + QStringLiteral("-wal")).size();
    // The 48 values come to 12 MiB, so a log that was never reused would be about twice this
    // bound. A size above zero shows that a log is in use at all.
    QVERIFY2(wal > 0 && wal < 6 * 1024 * 1024, qPrintable(QStringLiteral("log of %1 bytes").arg(wal)));
    temp.reopen();
    QCOMPARE(LocalStore::instance().get(QStringLiteral("catalogue")), QJsonValue(value(47)));
}

// The store holds the user's e-mail and device id: its file and the log and index files
// SQLite creates beside it are the user's alone, also when an earlier version left them open.
void TestLocalStore::filesAreUserOnly()
{
    // Qt reports the owner's rights and the current user's rights as separate flags, and on a file
    // of one's own both are set. The exact comparison below needs all four.
    constexpr auto userOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    const auto checkAll = [userOnly](const TempStore& temp) {
        // The write comes first so that the log and index files exist when they are checked.
        QVERIFY(!failureOf(LocalStore::instance().put(QStringLiteral("email"), QStringLiteral("a@b.c"))));
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QFile file(temp.filePath() + QLatin1String(suffix));
            QVERIFY2(file.exists(), qPrintable(file.fileName()));
            QCOMPARE(file.permissions(), userOnly);
        }
    };
    TempStore temp;
    checkAll(temp);

    temp.close();
    // Loosens the file to rw-r--r-- while the store is closed. SQLite gives the files it creates
    // beside a database the database's own permissions, so the reopen has to tighten this one
    // before they appear.
    QVERIFY(QFile::setPermissions(temp.filePath(), userOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    temp.reopen();
    checkAll(temp);
    QCOMPARE(LocalStore::instance().get(QStringLiteral("email")), QJsonValue(QStringLiteral("a@b.c")));
}

#include "tst_local_store.moc"
