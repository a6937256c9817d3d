#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One value as it sits in the store file. Sealed values are texts encrypted at rest.
struct StoredEntry {
    enum class Kind { Null = 0, Bool = 1, Text = 2, Sealed = 3 };
    QString key;
    Kind kind = Kind::Null;
    QByteArray data; // Bool: "1" or "0"; Text: UTF-8; Sealed: nonce and ciphertext
};

// A change to persist: the new entry, or a deletion when `entry` is empty.
struct StoreWrite {
    QString key;
    std::optional<StoredEntry> entry;
};

// The SQLite file behind the store. Not thread-safe: after opening, one thread at a time
// (the store's writer thread) uses it.
class StoreDatabase {
public:
    struct Opened {
        std::unique_ptr<StoreDatabase> database; // empty when no file could be used at all
        QList<StoredEntry> entries;
    };

    // Opens or creates the file at `path`. A damaged or unreadable file never fails the call:
    // what can be read is kept, the file is moved aside and a fresh one holds what was kept.
    static Opened open(const QString& path);

    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    // Persists `writes` in order, as one transaction when possible. When the transaction
    // fails, each write is retried on its own so that one bad write does not sink the others.
    // Returns one error text per write, empty for a write that is durable.
    std::vector<QString> apply(const std::deque<StoreWrite>& writes);
    // Copies the write-ahead log back into the file once it has grown past its threshold.
    // Called after a batch has been reported, so that no write waits for it; commits are
    // durable in the log before that.
    void checkpointIfDue();

private:
    static int _onWalCommit(void* self, sqlite3* db, const char* name, int frames);
    explicit StoreDatabase(sqlite3* db);
    bool prepare();
    QString applyOne(const StoreWrite& write);
    QString exec(const char* sql);
    QString lastError() const;

    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    int _walFrames = 0;
};
