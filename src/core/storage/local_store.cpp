/*
 * Keeps settings in memory as JSON values and persists them to a database file through a writer
 * thread. Reads are answered from the in-memory map. A write changes that map at once, joins a
 * queue and suspends its caller; the queue goes to the writer thread as one batch, and the results
 * come back to the store's own thread, where failed changes are undone and the callers resume. One
 * batch at a time is on its way to disk. The map, queues and counters have no locks, so calls must
 * come from the store's thread.
 */
#include "core/storage/local_store.h"

#include "core/error/failure.h"
#include "core/storage/keychain_key_provider.h"
#include "core/storage/platform_key_provider.h"
#include "core/storage/sealed_text.h"
#include "core/storage/store_database.h"
#include "core/storage/store_key_location.h"
#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <sodium.h>

namespace {

// Keys whose values are credentials: kept sealed in the store file.
bool isProtected(const QString& key)
{
    return key == QLatin1String("apiToken");
}

std::unique_ptr<LocalStore> s_instance;
// Tells a store set up by open() from the fallback that instance() makes, which fills s_instance
// as well.
bool s_opened = false;

} // namespace

struct LocalStore::Impl {
    // Lives in the frame of the coroutine that awaits one write, until that write is done.
    struct Waiter {
        bool done = false;
        std::optional<Failure> failure;
        std::coroutine_handle<> handle;

        bool await_ready() const noexcept { return done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { handle = h; }
        void await_resume() const
        {
            if (failure)
                throw *failure;
        }
    };
    // The part of a write that stays on the store's thread. Its StoreWrite is queued at the same
    // position, which is how batchDone() matches errors[i] to it.
    struct Pending {
        quint64 seq = 0;
        QString key;
        std::optional<QJsonValue> value; // none for a deletion
        Waiter* waiter = nullptr;
    };
    // Writes of one key that are not yet persisted, and the value the file holds for it.
    struct Track {
        // Number of the newest write to the key; a failed write restores `durable` only if it is
        // that one.
        quint64 latestSeq = 0;
        int pending = 0;
        std::optional<QJsonValue> durable;
    };

    ~Impl()
    {
        // The thread has to end first: a running QThread must not be destroyed, and the thread's
        // work uses `writer` and `database`.
        thread.quit();
        thread.wait();
        writer.reset();
        database.reset();
        if (!key.isEmpty())
            sodium_memzero(key.data(), size_t(key.size()));
    }

    void start()
    {
        // Created without a parent, as moveToThread() requires.
        writer = std::make_unique<QObject>();
        writer->moveToThread(&thread);
        thread.setObjectName(QStringLiteral("store-writer"));
        thread.start();
    }

    // None means the key is absent, while a stored JSON null is a value; undoing a write depends
    // on that difference.
    std::optional<QJsonValue> current(const QString& k) const
    {
        const auto it = values.constFind(k);
        return it == values.cend() ? std::nullopt : std::optional<QJsonValue>(*it);
    }

    void set(const QString& k, const std::optional<QJsonValue>& value)
    {
        if (value)
            values.insert(k, *value);
        else
            values.remove(k);
    }

    std::optional<QJsonValue> decode(const StoredEntry& entry) const
    {
        switch (entry.kind) {
        case StoredEntry::Kind::Null: return QJsonValue(QJsonValue::Null);
        case StoredEntry::Kind::Bool: return QJsonValue(entry.data == "1");
        case StoredEntry::Kind::Text: return QJsonValue(QString::fromUtf8(entry.data));
        case StoredEntry::Kind::Sealed:
            if (auto text = SealedText::open(entry.data, key))
                return QJsonValue(*text);
            qCWarning(lcStore).noquote() << "Store: the protected value of" << entry.key
                                         << "could not be decrypted and is left out";
            return std::nullopt;
        }
        return std::nullopt;
    }

    QHash<QString, QJsonValue> values;
    QByteArray key;                          // empty when no key could be had: protected values cannot be written
    std::unique_ptr<StoreDatabase> database; // used only on the writer thread once started
    QThread thread;
    std::unique_ptr<QObject> writer; // lives on `thread`; the database work runs in its context

    // Writes waiting for the next batch (what the file gets, and what the caller waits on),
    // and the batch on disk now.
    std::deque<StoreWrite> queuedWrites;
    std::deque<Pending> queued;
    std::deque<Pending> inFlight;
    bool sending = false;
    bool flushScheduled = false;
    quint64 nextSeq = 1;
    QHash<QString, Track> tracks;
};

LocalStore::LocalStore(std::unique_ptr<Impl> impl) : _impl(std::move(impl))
{
    _impl->start();
}

LocalStore::~LocalStore()
{
    // Must happen while _impl is still whole, because the work on the writer thread and its posted
    // result both refer to this store.
    drain();
}

LocalStore& LocalStore::instance()
{
    if (!s_instance) {
        qCCritical(lcStore) << "Store: used before it was opened; changes will not be kept";
        // This store has no database, so a write that reaches a batch fails there and is undone.
        // s_opened stays false, and isOpen() with it.
        s_instance.reset(new LocalStore(std::make_unique<Impl>()));
    }
    return *s_instance;
}

bool LocalStore::isOpen()
{
    return s_instance && s_opened;
}

QString LocalStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString LocalStore::filePath(const QString& directory, const QString& name)
{
    return QDir(directory).filePath(name + QStringLiteral(".sqlite"));
}

QCoro::Task<> LocalStore::open(const QString& directory, const QString& name, std::shared_ptr<SecretKeyProvider> keys)
{
    if (!QDir().mkpath(directory))
        qCWarning(lcStore).noquote() << "Store: could not create the folder" << directory;
    if (!keys)
        keys = std::make_shared<PlatformKeyProvider>(
            std::make_unique<KeychainKeyProvider>(),
            StoreKeyLocation::adopt(directory, StoreKeyLocation::defaultDirectory(), name));
    auto impl = std::make_unique<Impl>();
    try {
        // A failure here leaves the key empty and opening goes on: other values can still be
        // written, while write() refuses text for a protected key.
        impl->key = co_await keys->key();
    } catch (const Failure& failure) {
        qCWarning(lcStore).noquote() << "Store: no key to protect the session token (" + failure.message()
                + "); it will not be kept";
    }

    const QString path = filePath(directory, name);
    auto opened = StoreDatabase::open(path);
    for (const auto& entry : opened.entries) {
        if (auto value = impl->decode(entry))
            impl->values.insert(entry.key, *value);
    }
    // Opened and read on this thread, then handed over; the LocalStore constructor below starts
    // the writer thread that uses it from then on.
    impl->database = std::move(opened.database);

    // Drains and destroys the previous instance. It also clears s_opened, so the flag is set only
    // afterwards.
    close();
    s_instance.reset(new LocalStore(std::move(impl)));
    s_opened = true;
    qCInfo(lcStore).noquote() << "Store: opened" << path << "with" << s_instance->_impl->values.size() << "entries";
}

void LocalStore::close()
{
    if (s_instance)
        s_instance->drain();
    s_instance.reset();
    s_opened = false;
}

QJsonValue LocalStore::get(const QString& key) const
{
    // Undefined marks an absent key, whereas a stored null comes back as Null and contains() is
    // true for it.
    return _impl->values.value(key, QJsonValue(QJsonValue::Undefined));
}

bool LocalStore::contains(const QString& key) const
{
    return _impl->values.contains(key);
}

QCoro::Task<> LocalStore::put(const QString& key, QJsonValue value)
{
    return write(key, std::move(value));
}

QCoro::Task<> LocalStore::put(const QString& key, const QString& text)
{
    // Hands over the text itself too, so that write() encodes it without converting it back from
    // the JSON value.
    return write(key, QJsonValue(text), text);
}

QCoro::Task<> LocalStore::remove(const QString& key)
{
    return write(key, std::nullopt);
}

// Takes its arguments by value, so they live in the coroutine frame and outlast the caller's own
// while the write is pending. The entry is built and checked first: an unsupported type or a
// missing key throws before the map, the counters or the queues change.
QCoro::Task<> LocalStore::write(QString key, std::optional<QJsonValue> value, QString text)
{
    // Runs synchronously up to the co_await: the change is visible before write() returns.
    StoreWrite write{key, std::nullopt};
    // Without a value the entry stays empty, which makes this write a deletion. A JSON null is
    // different: it is stored as an entry of kind Null.
    if (value) {
        StoredEntry entry{key, StoredEntry::Kind::Null, {}};
        if (value->isBool()) {
            entry.kind = StoredEntry::Kind::Bool;
            entry.data = value->toBool() ? "1" : "0";
        } else if (value->isString() && isProtected(key)) {
            if (_impl->key.isEmpty()) {
                qCWarning(lcStore).noquote() << "Store: no key to protect" << key << "; not written";
                throw LocalDatabaseFailure(QStringLiteral("no key to protect ") + key);
            }
            entry.kind = StoredEntry::Kind::Sealed;
            entry.data = SealedText::seal(text.isNull() ? value->toString() : text, _impl->key);
        } else if (value->isString()) {
            entry.kind = StoredEntry::Kind::Text;
            entry.data = (text.isNull() ? value->toString() : text).toUtf8();
        } else if (!value->isNull()) {
            qCWarning(lcStore).noquote() << "Store: refused a value that is not text, boolean or null for" << key;
            throw LocalDatabaseFailure(QStringLiteral("unsupported value type for ") + key);
        }
        write.entry = std::move(entry);
    }

    const quint64 seq = _impl->nextSeq++;
    auto& track = _impl->tracks[key];
    // With nothing pending, memory still holds the last persisted value, so it is saved here
    // before set() replaces it. If "a" is persisted and "b" and "c" are written in a row,
    // `durable` stays "a" and `pending` becomes 2.
    if (track.pending == 0)
        track.durable = _impl->current(key);
    ++track.pending;
    track.latestSeq = seq;
    _impl->set(key, value);

    // The queue may hold this address because the frame stays in place while the coroutine is
    // suspended.
    Impl::Waiter waiter;
    _impl->queuedWrites.push_back(std::move(write));
    // The key and value are moved away here, so the map and the track had to be updated before.
    _impl->queued.push_back({seq, std::move(key), std::move(value), &waiter});
    scheduleFlush();
    co_await waiter;
}

void LocalStore::scheduleFlush()
{
    // Everything written in the same turn of the event loop, and everything written while a
    // batch is on disk, goes to disk together as one transaction.
    if (_impl->sending || _impl->flushScheduled)
        return;
    _impl->flushScheduled = true;
    // Queued, so it runs only after control returns to the event loop. While a batch is out
    // nothing is scheduled, since batchDone() sends the next one itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _impl->flushScheduled = false;
            sendBatch();
        },
        Qt::QueuedConnection);
}

void LocalStore::sendBatch()
{
    // drain() may already have sent the queue when the scheduled call arrives; that call then ends
    // here.
    if (_impl->sending || _impl->queued.empty())
        return;
    _impl->sending = true;
    _impl->inFlight = std::exchange(_impl->queued, {});
    // A plain pointer is enough: ~Impl() waits for the thread to end before it frees the database.
    StoreDatabase* database = _impl->database.get();
    QMetaObject::invokeMethod(
        _impl->writer.get(),
        [this, database, writes = std::exchange(_impl->queuedWrites, {})] {
            // batchDone() looks up an error for each write by index, so the fallback makes as many
            // messages as there are writes.
            auto errors = database
                ? database->apply(writes)
                : std::vector<QString>(writes.size(), QStringLiteral("the store file is not available"));
            // Posted before the checkpoint, so that callers need not wait for it. The queued call
            // brings the result back to the store's thread.
            QMetaObject::invokeMethod(
                this, [this, errors = std::move(errors)] { batchDone(errors); }, Qt::QueuedConnection);
            if (database)
                database->checkpointIfDue();
        },
        Qt::QueuedConnection);
}

void LocalStore::batchDone(const std::vector<QString>& errors)
{
    auto batch = std::exchange(_impl->inFlight, {});
    _impl->sending = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        auto& p = batch[i];
        auto track = _impl->tracks.find(p.key);
        --track->pending;
        // An empty message means success, and the value becomes the one to fall back to. With "b"
        // and "c" written over "a": if "b" succeeds and "c" fails, memory returns to "b"; if "b"
        // fails, memory keeps "c", because latestSeq is the number of "c".
        if (errors[i].isEmpty()) {
            track->durable = std::move(p.value);
        } else {
            // Undone unless a later write to the key has superseded this one.
            if (track->latestSeq == p.seq)
                _impl->set(p.key, track->durable);
            qCWarning(lcStore).noquote() << "Store: could not persist" << p.key
                                         << "(" + errors[i] + "); the change was undone";
            p.waiter->failure = LocalDatabaseFailure(QStringLiteral("could not persist %1: %2").arg(p.key, errors[i]));
        }
        // Dropped with the last pending write, so the next write takes a fresh `durable` from
        // memory.
        if (track->pending == 0)
            _impl->tracks.erase(track);
    }
    // The state is settled before anyone resumes; what they write next joins the next batch.
    sendBatch();
    // Works on the local batch alone, as a resumed caller may write again and change the queues.
    // The handle is taken out before resuming because the waiter lives in the very frame that may
    // finish and be destroyed.
    for (auto& p : batch) {
        p.waiter->done = true;
        if (auto handle = std::exchange(p.waiter->handle, {}))
            handle.resume();
    }
}

// Blocks until nothing is queued or on its way to disk, without needing a running event loop. It
// loops because batchDone() may send a further batch, and resumed callers may queue more writes.
void LocalStore::drain()
{
    while (_impl->sending || !_impl->queued.empty()) {
        sendBatch();
        // An empty call that waits its turn behind the batch; when it returns, the batch has been
        // applied and its result posted to this object.
        QMetaObject::invokeMethod(
            _impl->writer.get(), [] {}, Qt::BlockingQueuedConnection);
        // Delivers that posted result now, which runs batchDone() and clears `sending`; without it
        // the loop would not end.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}
