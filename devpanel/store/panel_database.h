#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A prepared statement, reset and rebound for every use. Values reach SQL only as bound
// parameters.
class Statement {
public:
    explicit Statement(sqlite3_stmt* statement);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64(value)); }
    Statement& bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
    Statement& bind(int index, const QString& value);
    Statement& bindBlob(int index, const QByteArray& value);
    Statement& bindNull(int index);

    // Steps once: true when a row is available.
    bool next();
    // Runs to the end (for writes).
    void run();

    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

    // Clears the previous use: rows not read, bindings.
    void begin();

private:
    sqlite3_stmt* _statement;
};

// The panel's SQLite file: opened in WAL mode, schema created or migrated at start,
// statements prepared once and reused.
class PanelDatabase {
public:
    // Throws DatabaseError when the file cannot be opened or migrated.
    explicit PanelDatabase(const QString& path);
    ~PanelDatabase();

    // A statement ready for binding; the same object is returned for the same SQL, so
    // use one at a time.
    Statement& prepare(const char* sql);
    void exec(const char* sql);
    qint64 lastInsertId() const;
    int changes() const;

    int schemaVersion() const;

    // Small named values of the panel (switches, edited lists); empty when unset.
    QString setting(const char* key);
    void setSetting(const char* key, const QString& value);

    // Runs `work` in one transaction (rolled back when it throws).
    template <typename Work>
    auto transaction(Work&& work)
    {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                exec("COMMIT");
            } else {
                auto result = work();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

private:
    sqlite3* _db = nullptr;
    std::unordered_map<const char*, std::unique_ptr<Statement>> _statements;
    void migrate();
};
