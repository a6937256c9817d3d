#include "store/panel_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each entry moves the schema one version up; entries are never edited once released.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE users (
        id INTEGER PRIMARY KEY,
        email TEXT NOT NULL UNIQUE COLLATE NOCASE,
        name TEXT,
        password_hash TEXT,
        email_verified INTEGER NOT NULL DEFAULT 0,
        country TEXT,
        avatar_url TEXT,
        suspended INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL
    );
    CREATE TABLE devices (
        id INTEGER PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        installation_id TEXT NOT NULL,
        platform TEXT NOT NULL,
        model TEXT NOT NULL,
        os_version TEXT NOT NULL,
        app_version TEXT NOT NULL,
        app_build INTEGER NOT NULL,
        created_at INTEGER NOT NULL,
        last_seen_at INTEGER NOT NULL,
        UNIQUE (user_id, installation_id)
    );
    CREATE TABLE sessions (
        id INTEGER PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        token_hash BLOB NOT NULL UNIQUE,
        device_id INTEGER REFERENCES devices(id) ON DELETE SET NULL,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL
    );
    CREATE TABLE email_codes (
        user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
        code_hash BLOB NOT NULL,
        sent_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE password_resets (
        token_hash BLOB PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        sent_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL
    );
    CREATE TABLE outbox (
        id INTEGER PRIMARY KEY,
        recipient TEXT NOT NULL,
        kind TEXT NOT NULL,
        code TEXT,
        link TEXT,
        at INTEGER NOT NULL
    );
    CREATE TABLE tunnels (
        id TEXT PRIMARY KEY,
        session_id INTEGER NOT NULL UNIQUE REFERENCES sessions(id) ON DELETE CASCADE,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        server_id TEXT NOT NULL,
        public_key TEXT NOT NULL,
        address TEXT NOT NULL UNIQUE,
        created_at INTEGER NOT NULL,
        last_heartbeat_at INTEGER NOT NULL
    );
    CREATE TABLE telemetry_events (
        id INTEGER PRIMARY KEY,
        user_id INTEGER,
        device_id TEXT,
        name TEXT NOT NULL,
        occurred_at TEXT NOT NULL,
        properties TEXT,
        received_at INTEGER NOT NULL
    );
    CREATE TABLE settings (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL
    );
    )sql",
};

// The file holds password hashes: it is made (or tightened to) owner-only before SQLite
// opens it, whatever the umask. SQLite gives its -wal and -shm files the mode of the main
// file when it makes them; ones left by an earlier run are tightened too.
void makeOwnerOnly(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_TRUNC an existing database keeps its content. The mode given here applies only to
    // a file being created, so fchmod below covers one that was already there.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        throw DatabaseError("Store: cannot open " + path.toStdString() + ": " + reason);
    }
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        // The reason is copied before close(), which may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw DatabaseError("Store: cannot make " + path.toStdString() + " private: " + reason);
    }
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray side = name + suffix;
        // A missing side file is normal, for instance on the first start, so ENOENT is not an
        // error.
        if (::chmod(side.constData(), S_IRUSR | S_IWUSR) != 0 && errno != ENOENT) {
            const std::string reason = std::strerror(errno);
            throw DatabaseError("Store: cannot make " + side.toStdString() + " private: " + reason);
        }
    }
}
} // namespace

Statement::Statement(sqlite3_stmt* statement) : _statement(statement)
{
}

Statement::~Statement()
{
    sqlite3_finalize(_statement);
}

void Statement::begin()
{
    // A reset alone keeps the old bindings. Clearing them makes a parameter that is not bound
    // again read as NULL instead of the previous caller's value.
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

Statement& Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(_statement, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone when this returns. A null
    // QString is stored as empty text; use bindNull() for NULL.
    sqlite3_bind_text(_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& value)
{
    sqlite3_bind_blob(_statement, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(_statement, index);
    return *this;
}

bool Statement::next()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(_statement)));
        sqlite3_reset(_statement);
        throw DatabaseError("Store: " + message.toStdString());
    }
    // The reset releases the locks the statement held but keeps its bindings, so another next()
    // after false would run it again from the start.
    sqlite3_reset(_statement);
    return false;
}

void Statement::run()
{
    while (next()) {}
}

qint64 Statement::integer(int column) const
{
    // NULL reads as 0 here; only isNull() tells the two apart.
    return sqlite3_column_int64(_statement, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    // The length is asked for after the text, since fetching the text may convert the value to
    // UTF-8 and change its size.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(_statement, column)) : QString();
}

QByteArray Statement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(_statement, column));
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both become an
    // empty array.
    return data ? QByteArray(data, sqlite3_column_bytes(_statement, column)) : QByteArray();
}

bool Statement::isNull(int column) const
{
    // Ask this before reading the column: SQLite leaves the reported type undefined once a read
    // has converted the value.
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

PanelDatabase::PanelDatabase(const QString& path)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    makeOwnerOnly(path);
    if (sqlite3_open_v2(path.toUtf8().constData(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed; it is null only when memory ran out.
        const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError("Store: cannot open " + path.toStdString() + ": " + message);
    }
    // Waits up to 5000 ms for a lock held by another connection before a call fails as busy.
    sqlite3_busy_timeout(_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    // Under WAL this level keeps the file consistent after a power cut, though the latest commits
    // may be lost.
    exec("PRAGMA synchronous=NORMAL");
    // SQLite sets this per connection, and the schema's ON DELETE CASCADE and SET NULL depend on
    // it. It has no effect inside a transaction, so it must stay outside one.
    exec("PRAGMA foreign_keys=ON");
    migrate();
}

PanelDatabase::~PanelDatabase()
{
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has any.
    _statements.clear();
    sqlite3_close(_db);
}

void PanelDatabase::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("Store: " + message);
    }
}

Statement& PanelDatabase::prepare(const char* sql)
{
    // The key is the pointer, not the text. Pass string literals or other storage that outlives
    // this object: a reused buffer holding new SQL would find the old statement.
    auto found = _statements.find(sql);
    if (found != _statements.end()) {
        // A statement reused from the cache starts clean.
        found->second->begin();
        return *found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("Store: cannot prepare statement: ") + sqlite3_errmsg(_db));
    // The entry is made only after preparing succeeded, so a failure caches nothing. The Statement
    // lives on the heap, so references handed out stay valid when the map grows.
    auto& slot = _statements[sql];
    slot = std::make_unique<Statement>(statement);
    return *slot;
}

qint64 PanelDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(_db);
}

int PanelDatabase::changes() const
{
    // Rows removed through foreign keys are not counted: deleting one user together with three
    // sessions gives 1.
    return sqlite3_changes(_db);
}

int PanelDatabase::schemaVersion() const
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(_db, "PRAGMA user_version", -1, &statement, nullptr);
    int version = 0;
    // A new file reports 0, which migrate() takes to mean that no entry has run.
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

void PanelDatabase::migrate()
{
    const int current = schemaVersion();
    const int target = int(std::size(kMigrations));
    if (current > target)
        throw DatabaseError("Store: the file was written by a newer devpanel (schema " + std::to_string(current) + ")");
    // Version n means the first n entries have run, so entry n is next: with one entry, a file at
    // 0 runs kMigrations[0] and is stamped 1, and a file at 1 skips the loop.
    for (int version = current; version < target; ++version) {
        transaction([&] {
            // The schema change and its version number commit together, so a failed entry leaves
            // the earlier version and is tried again at the next open.
            exec(kMigrations[version]);
            exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
        });
    }
}

QString PanelDatabase::setting(const char* key)
{
    Statement& q = prepare("SELECT value FROM settings WHERE key = ?1");
    q.bind(1, QString::fromLatin1(key));
    QString value;
    if (q.next())
        value = q.text(0);
    // Only one row is read, so the statement is still active; resetting it keeps the cached
    // statement from holding a read open. The value was already copied by text().
    q.begin();
    return value;
}

void PanelDatabase::setSetting(const char* key, const QString& value)
{
    // The primary key on key makes this replace an earlier value. Storing an empty string looks
    // the same to setting() as never having set it.
    prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)")
        .bind(1, QString::fromLatin1(key))
        .bind(2, value)
        .run();
}
