/*
 * Opens and closes the static LocalStore on a temporary folder, which stays the same across
 * reopen() so that stored data can be read back.
 */
#include "support/temp_store.h"

#include "core/storage/key_file_key_provider.h"
#include "core/storage/local_store.h"

#include <QCoroTask>
#include <QDir>

TempStore::TempStore()
{
    Q_ASSERT(_dir.isValid());
    reopen();
}

TempStore::~TempStore()
{
    close();
}

void TempStore::reopen()
{
    LocalStore::close();
    // Waits for the asynchronous open to end before returning.
    QCoro::waitFor(
        LocalStore::open(directory(), QStringLiteral("tessaro"), std::make_shared<KeyFileKeyProvider>(keyFilePath())));
}

void TempStore::close()
{
    LocalStore::close();
}

QString TempStore::filePath() const
{
    return LocalStore::filePath(directory());
}

QString TempStore::keyFilePath() const
{
    return QDir(directory()).filePath(QStringLiteral("tessaro.key"));
}
