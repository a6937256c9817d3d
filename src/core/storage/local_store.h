#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SecretKeyProvider;

// The box "Tessaro": the one key-value store the client keeps between runs.
// Values are texts, booleans or null (structured values are stored as JSON text).
// Reads are synchronous and see every write and deletion at once. Each write is persisted
// asynchronously; awaiting it completes once it is durable, and a write whose persistence
// fails is undone in memory and throws LocalDatabaseFailure to the awaiting caller.
class LocalStore : public QObject {
    Q_OBJECT
public:
    // The box opened at start-up. Reading it before open() is a programming error.
    static LocalStore& instance();
    static bool isOpen();

    // Opens the box named `name` in `directory` and makes it the instance. A damaged file
    // never stops the program: what can be read is kept, an unreadable file is moved aside.
    // `keys` protects the values of protected keys at rest (default: the platform's
    // credential store, or a user-only key file in the per-user data folder where none is
    // available).
    static QCoro::Task<> open(const QString& directory, const QString& name = QStringLiteral("tessaro"),
                              std::shared_ptr<SecretKeyProvider> keys = {});
    // Closes the instance (tests). Waits until every pending write has been persisted.
    static void close();

    // Where the box lives: the user's documents folder.
    static QString defaultDirectory();
    // The store file of the box `name` in `directory`.
    static QString filePath(const QString& directory, const QString& name = QStringLiteral("tessaro"));

    QJsonValue get(const QString& key) const; // QJsonValue::Undefined when missing
    bool contains(const QString& key) const;

    QCoro::Task<> put(const QString& key, QJsonValue value);
    // The same for a text, which is then persisted without first being copied back out of
    // the value (a cached catalogue is megabytes).
    QCoro::Task<> put(const QString& key, const QString& text);
    QCoro::Task<> remove(const QString& key);

    ~LocalStore() override;

private:
    struct Impl;
    explicit LocalStore(std::unique_ptr<Impl> impl);
    // `text`: the value's text when the caller has it at hand, else null.
    QCoro::Task<> write(QString key, std::optional<QJsonValue> value, QString text = {});
    void scheduleFlush();
    void sendBatch();
    void batchDone(const std::vector<QString>& errors);
    void drain();

    std::unique_ptr<Impl> _impl;
};
