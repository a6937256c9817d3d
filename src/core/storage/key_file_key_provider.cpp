/*
 * Reads the store key from a file, or makes a new key and saves it when the file is missing or has
 * the wrong size. A file that exists but cannot be opened is reported as a failure and left in
 * place. A new key is returned only once the file has been renamed to its final name, so a caller
 * does not seal values with a key that was not saved.
 */
#include "core/storage/key_file_key_provider.h"

#include "core/error/failure.h"
#include "core/storage/sealed_text.h"
#include "core/utils/logging.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
constexpr auto kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool syncToDisk(QFile& file)
{
#ifdef Q_OS_UNIX
    // flush() only hands the data to the system; fsync() pushes it to the disk before the rename.
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}
} // namespace

bool KeyFileKeyProvider::exists() const
{
    return QFileInfo::exists(_path);
}

QCoro::Task<QByteArray> KeyFileKeyProvider::key()
{
    co_return readOrCreate();
}

QByteArray KeyFileKeyProvider::readOrCreate()
{
    QFile file(_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw LocalDatabaseFailure(QStringLiteral("key file unreadable: ") + file.errorString());
        // The extra byte exposes a file that is too long: it reads as keyBytes + 1 and fails the
        // size check instead of passing as a cut-off key.
        const QByteArray key = file.read(SealedText::keyBytes + 1);
        file.close();
        if (key.size() == SealedText::keyBytes) {
            // Qt may report the current user's rights as the User flags beside the Owner ones, so
            // both are masked out. Mode 0640 leaves the group's read flag and is restricted; 0600
            // leaves nothing.
            if ((file.permissions() & ~(kUserOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0) {
                qCWarning(lcStore) << "Store: key file was readable by others; restricting it to the user";
                file.setPermissions(kUserOnly);
            }
            return key;
        }
        qCWarning(lcStore) << "Store: key file has the wrong size; replacing it (protected values are lost)";
    }

    // Written under a temporary name with user-only rights from the start, then renamed,
    // so that the key is never readable by others and never half-written under its name.
    const QByteArray key = SealedText::newKey();
    QFile temp(_path + QStringLiteral(".new"));
    // NewOnly fails on an existing file, so a leftover from an interrupted attempt has to go
    // first.
    temp.remove();
    if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly) || temp.write(key) != key.size()
        || !temp.flush() || !syncToDisk(temp)) {
        // Copied before remove(), which can reset the file's error.
        const QString error = temp.errorString();
        temp.remove();
        throw LocalDatabaseFailure(QStringLiteral("key file could not be written: ") + error);
    }
    temp.close();
    // QFile::rename() does not overwrite, so a file of the wrong size must make way first.
    QFile::remove(_path);
    if (!temp.rename(_path)) {
        const QString error = temp.errorString();
        temp.remove();
        throw LocalDatabaseFailure(QStringLiteral("key file could not be written: ") + error);
    }
    return key;
}
