#include "core/storage/keychain_key_provider.h"

#include "core/error/failure.h"
#include "core/storage/completion.h"
#include "core/storage/sealed_text.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// Runs `job` and waits for it at most `timeout`; throws when it does not answer in time.
// A job still running after the time limit deletes itself whenever it ends.
QCoro::Task<> finish(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    Completion done;
    bool answered = false;
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never keep the key in clear in a settings file
    QObject::connect(job, &QKeychain::Job::finished, job, [done, &answered] {
        answered = true;
        done.complete();
    });
    QTimer::singleShot(timeout, job, [done] { done.complete(); });
    job->start();
    co_await done;
    if (!answered) {
        QObject::disconnect(job, &QKeychain::Job::finished, nullptr, nullptr);
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        throw LocalDatabaseFailure(QStringLiteral("credential store did not answer in time"));
    }
}

// Jobs finish inside their own signal emission; they are deleted from the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename T>
using JobPtr = std::unique_ptr<T, DeleteLater>;

} // namespace

QCoro::Task<QByteArray> KeychainKeyProvider::key()
{
    JobPtr<QKeychain::ReadPasswordJob> read(new QKeychain::ReadPasswordJob(_service));
    read->setKey(_entry);
    try {
        co_await finish(read.get(), _timeout);
    } catch (...) {
        read.release(); // deletes itself when it ends
        throw;
    }
    if (read->error() == QKeychain::NoError && read->binaryData().size() == SealedText::keyBytes)
        co_return read->binaryData();
    if (read->error() != QKeychain::NoError && read->error() != QKeychain::EntryNotFound)
        throw LocalDatabaseFailure(QStringLiteral("credential store unavailable: ") + read->errorString());

    const QByteArray key = SealedText::newKey();
    JobPtr<QKeychain::WritePasswordJob> write(new QKeychain::WritePasswordJob(_service));
    write->setKey(_entry);
    write->setBinaryData(key);
    try {
        co_await finish(write.get(), _timeout);
    } catch (...) {
        write.release();
        throw;
    }
    if (write->error() != QKeychain::NoError)
        throw LocalDatabaseFailure(QStringLiteral("credential store refused the key: ") + write->errorString());
    co_return key;
}
