#include "core/storage/store_database.h"

#include "core/utils/logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

namespace {

// WAL with synchronous=FULL: every commit is on disk before the write is reported done, so
// neither a crash of the program nor one of the machine loses a write reported persisted.
// Group commits keep the cost of the extra flush to one per batch.
constexpr const char* kPragmas[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"};
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB)";
constexpr int kBusyTimeoutMs = 5000;
// SQLite's own automatic checkpoint threshold, in log frames (pages).
constexpr int kCheckpointFrames = 1000;

struct Attempt {
    int code = SQLITE_OK; // primary result code of the first failure
    QString error;
    bool ok() const { return code == SQLITE_OK; }
};

Attempt failure(sqlite3* db, int rc)
{
    return {rc & 0xff, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
}

Attempt run(sqlite3* db, const char* sql)
{
    // Steps through every row so that pragmas returning a value (journal_mode) run fully.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return failure(db, rc);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? Attempt{} : failure(db, rc);
}

Attempt configure(sqlite3* db)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    for (const char* pragma : kPragmas) {
        if (auto a = run(db, pragma); !a.ok())
            return a;
    }
    return run(db, kSchema);
}

Attempt quickCheck(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return failure(db, rc);
    rc = sqlite3_step(stmt);
    Attempt result;
    if (rc != SQLITE_ROW) {
        result = failure(db, rc);
    } else {
        const auto verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (verdict != QLatin1String("ok"))
            result = {SQLITE_CORRUPT, verdict.left(200)};
    }
    sqlite3_finalize(stmt);
    return result;
}

std::optional<StoredEntry> decodeRow(sqlite3_stmt* stmt)
{
    if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT)
        return std::nullopt;
    StoredEntry entry;
    entry.key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    switch (sqlite3_column_int(stmt, 1)) {
    case 0: entry.kind = StoredEntry::Kind::Null; return entry;
    case 1:
        entry.kind = StoredEntry::Kind::Bool;
        entry.data = sqlite3_column_int(stmt, 2) != 0 ? "1" : "0";
        return entry;
    case 2:
    case 3: {
        entry.kind = sqlite3_column_int(stmt, 1) == 2 ? StoredEntry::Kind::Text : StoredEntry::Kind::Sealed;
        const void* bytes = sqlite3_column_blob(stmt, 2);
        entry.data = QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(stmt, 2));
        return entry;
    }
    default: return std::nullopt;
    }
}

// Reads rows until the end or the first error; what was read before an error is kept.
Attempt readEntries(sqlite3* db, const char* sql, QList<StoredEntry>& out)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return failure(db, rc);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (auto entry = decodeRow(stmt))
            out.append(std::move(*entry));
        else
            qCWarning(lcStore) << "Store: skipped a stored entry of unknown form";
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? Attempt{} : failure(db, rc);
}

// Reads what a damaged file still gives: from the front until the first bad page, then
// from the back, so that rows behind a damaged page are kept as well.
QList<StoredEntry> salvage(sqlite3* db)
{
    // Lets SQLite read a file shorter than its header says instead of refusing it whole.
    // Only reads follow; the connection is closed right after.
    run(db, "PRAGMA writable_schema=ON");
    QList<StoredEntry> forward;
    QList<StoredEntry> backward;
    readEntries(db, "SELECT key, kind, value FROM entries ORDER BY rowid", forward);
    readEntries(db, "SELECT key, kind, value FROM entries ORDER BY rowid DESC", backward);
    QSet<QString> seen;
    for (const auto& e : forward)
        seen.insert(e.key);
    for (auto it = backward.crbegin(); it != backward.crend(); ++it) {
        if (!seen.contains(it->key)) {
            seen.insert(it->key);
            forward.append(*it);
        }
    }
    return forward;
}

// The store holds the signed-in user's e-mail and device id, so its files are the user's
// alone. SQLite gives the -wal and -shm files it creates the mode of the database file, so
// creating that file user-only covers them; files left by earlier versions are tightened.
void restrictToUser(const QString& path)
{
    constexpr auto userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, userOnly))
            qCWarning(lcStore).noquote() << "Store: could not create" << path << "user-only:" << file.errorString();
        return;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile file(path + QLatin1String(suffix));
        if (!file.exists() || !(file.permissions() & others))
            continue;
        if (file.setPermissions(userOnly))
            qCInfo(lcStore).noquote() << "Store:" << file.fileName()
                                      << "was readable by others; restricted it to the user";
        else
            qCWarning(lcStore).noquote() << "Store: could not restrict" << file.fileName() << "to the user";
    }
}

sqlite3* openFile(const QString& path, Attempt& attempt)
{
    restrictToUser(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        attempt = failure(db, rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    attempt = {};
    return db;
}

// A file another process holds is not damaged: it must never be moved aside.
bool isBusy(const Attempt& a)
{
    return a.code == SQLITE_BUSY || a.code == SQLITE_LOCKED || a.code == SQLITE_NOMEM;
}

QString moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, target))
        return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::rename(side, target + QLatin1String(suffix)))
            QFile::remove(side);
    }
    return target;
}

} // namespace

StoreDatabase::StoreDatabase(sqlite3* db) : _db(db)
{
    // Replaces SQLite's automatic checkpoint, which runs inside the commit that crosses the
    // threshold and so delays that write's report by the copy and a second flush.
    sqlite3_wal_hook(_db, &StoreDatabase::_onWalCommit, this);
}

int StoreDatabase::_onWalCommit(void* self, sqlite3*, const char*, int frames)
{
    static_cast<StoreDatabase*>(self)->_walFrames = frames;
    return SQLITE_OK;
}

void StoreDatabase::checkpointIfDue()
{
    if (_walFrames < kCheckpointFrames)
        return;
    _walFrames = 0;
    const int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK)
        qCWarning(lcStore).noquote() << "Store: checkpoint failed (" + lastError()
                + "); the log keeps growing until the next one";
}

StoreDatabase::~StoreDatabase()
{
    sqlite3_finalize(_upsert);
    sqlite3_finalize(_delete);
    sqlite3_close_v2(_db);
}

bool StoreDatabase::prepare()
{
    return sqlite3_prepare_v3(_db,
                              "INSERT INTO entries(key, kind, value) VALUES(?1, ?2, ?3) "
                              "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                              -1, SQLITE_PREPARE_PERSISTENT, &_upsert, nullptr)
        == SQLITE_OK
        && sqlite3_prepare_v3(_db, "DELETE FROM entries WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &_delete,
                              nullptr)
        == SQLITE_OK;
}

StoreDatabase::Opened StoreDatabase::open(const QString& path)
{
    Opened opened;
    Attempt attempt;
    sqlite3* db = openFile(path, attempt);
    if (db) {
        attempt = configure(db);
        if (attempt.ok())
            attempt = quickCheck(db);
        if (attempt.ok())
            attempt = readEntries(db, "SELECT key, kind, value FROM entries ORDER BY rowid", opened.entries);
        if (attempt.ok()) {
            opened.database.reset(new StoreDatabase(db));
            if (opened.database->prepare())
                return opened;
            attempt = failure(db, sqlite3_errcode(db));
            opened.database.reset();
            db = nullptr;
        }
    }
    if (isBusy(attempt)) {
        if (db)
            sqlite3_close_v2(db);
        qCWarning(lcStore).noquote() << "Store: the store file is in use elsewhere (" + attempt.error
                + "); changes made in this run will not be kept";
        opened.entries.clear();
        return opened;
    }

    opened.entries = db ? salvage(db) : QList<StoredEntry>{};
    if (db)
        sqlite3_close_v2(db);
    if (QFileInfo::exists(path)) {
        const QString aside = moveAside(path);
        if (aside.isEmpty()) {
            qCWarning(lcStore).noquote() << "Store: the store file is damaged (" + attempt.error
                    + ") and could not be moved aside; changes made in this run will not be kept";
            return opened;
        }
        qCWarning(lcStore).noquote() << QStringLiteral("Store: the store file was damaged (%1); moved it aside to %2 "
                                                       "and kept %3 readable entries")
                                            .arg(attempt.error, aside)
                                            .arg(opened.entries.size());
    }

    db = openFile(path, attempt);
    if (db)
        attempt = configure(db);
    if (!db || !attempt.ok()) {
        if (db)
            sqlite3_close_v2(db);
        qCWarning(lcStore).noquote() << "Store: could not create the store file (" + attempt.error
                + "); changes made in this run will not be kept";
        return opened;
    }
    auto fresh = std::unique_ptr<StoreDatabase>(new StoreDatabase(db));
    if (!fresh->prepare()) {
        qCWarning(lcStore).noquote() << "Store: could not prepare the store file (" + fresh->lastError()
                + "); changes made in this run will not be kept";
        return opened;
    }
    std::deque<StoreWrite> rewrite;
    for (const auto& e : opened.entries)
        rewrite.push_back({e.key, e});
    const auto errors = fresh->apply(rewrite);
    if (std::any_of(errors.begin(), errors.end(), [](const QString& e) { return !e.isEmpty(); }))
        qCWarning(lcStore) << "Store: some kept entries could not be written to the new store file";
    opened.database = std::move(fresh);
    return opened;
}

QString StoreDatabase::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(_db));
}

QString StoreDatabase::exec(const char* sql)
{
    const auto a = run(_db, sql);
    return a.ok() ? QString() : a.error;
}

QString StoreDatabase::applyOne(const StoreWrite& write)
{
    // Bound without copies (SQLITE_STATIC): key and value outlive the step, and the
    // bindings are cleared right after it. A catalogue value is megabytes.
    const QByteArray key = write.key.toUtf8();
    sqlite3_stmt* stmt = write.entry ? _upsert : _delete;
    sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    if (write.entry) {
        const auto& e = *write.entry;
        sqlite3_bind_int(stmt, 2, int(e.kind));
        switch (e.kind) {
        case StoredEntry::Kind::Null: sqlite3_bind_null(stmt, 3); break;
        case StoredEntry::Kind::Bool: sqlite3_bind_int(stmt, 3, e.data == "1" ? 1 : 0); break;
        case StoredEntry::Kind::Text:
            sqlite3_bind_text(stmt, 3, e.data.constData(), int(e.data.size()), SQLITE_STATIC);
            break;
        case StoredEntry::Kind::Sealed:
            sqlite3_bind_blob(stmt, 3, e.data.constData(), int(e.data.size()), SQLITE_STATIC);
            break;
        }
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE ? QString() : lastError();
}

std::vector<QString> StoreDatabase::apply(const std::deque<StoreWrite>& writes)
{
    std::vector<QString> errors(writes.size());
    if (writes.size() > 1 && exec("BEGIN IMMEDIATE").isEmpty()) {
        bool ok = true;
        for (const auto& w : writes) {
            if (!applyOne(w).isEmpty()) {
                ok = false;
                break;
            }
        }
        if (ok && exec("COMMIT").isEmpty())
            return errors;
        if (!sqlite3_get_autocommit(_db))
            exec("ROLLBACK");
    }
    for (size_t i = 0; i < writes.size(); ++i)
        errors[i] = applyOne(writes[i]);
    return errors;
}
