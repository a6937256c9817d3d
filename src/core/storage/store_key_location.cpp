/*
 * Decides which key file the store uses and moves one found beside the store into the separate key
 * folder. adopt() prepares the folder, copies the old file through copyUserOnly() and deletes the
 * original only once the copy stands under its final name. At each exit it returns the path to use
 * from then on, which is the old one if the move failed.
 */
#include "core/storage/store_key_location.h"

#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace StoreKeyLocation {

namespace {
constexpr auto kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool makeUserOnlyFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // A folder needs the execute bit to be entered, hence 0700 rather than the 0600 used for
    // files.
    return QFile::setPermissions(path, kUserOnly | QFileDevice::ExeOwner);
}

// Copies under a temporary name created user-only, flushed to disk, then renamed: the key is
// never readable by others and never half-written under its name.
bool copyUserOnly(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray key = source.readAll();
    QFile temp(to + QStringLiteral(".new"));
    // A leftover from an interrupted copy would make the NewOnly open fail.
    temp.remove();
    bool written = temp.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly) && temp.write(key) == key.size()
        && temp.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(temp.handle()) == 0;
#endif
    temp.close();
    // QFile::rename does not overwrite, so `to` must not exist yet; adopt() checks that
    // beforehand.
    if (!written || !temp.rename(to)) {
        temp.remove();
        return false;
    }
    return true;
}
} // namespace

QString defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tessaro"));
}

QString adopt(const QString& storeDirectory, const QString& keyDirectory, const QString& name)
{
    const QString fileName = name + QStringLiteral(".key");
    const QString oldPath = QDir(storeDirectory).filePath(fileName);
    const QString path = QDir(keyDirectory).filePath(fileName);
    // If both folders are the same, the branch for a finished move would delete the only key.
    if (QFileInfo(oldPath).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return path;
    const bool folderReady = makeUserOnlyFolder(keyDirectory);
    if (!folderReady)
        qCWarning(lcStore).noquote() << "Store: could not create the user-only key folder" << keyDirectory;
    // With no old file there is nothing to move, and the returned path may not exist yet.
    if (!QFileInfo::exists(oldPath))
        return path;
    if (QFileInfo::exists(path)) {
        // The move already happened and only the removal of the old file failed.
        if (QFile::remove(oldPath))
            qCInfo(lcStore).noquote() << "Store: removed the old key file beside the store";
        return path;
    }
    if (!folderReady || !copyUserOnly(oldPath, path)) {
        qCWarning(lcStore).noquote() << "Store: could not move the key file out of the store's folder; still using"
                                     << oldPath;
        return oldPath;
    }
    if (!QFile::remove(oldPath))
        qCWarning(lcStore).noquote() << "Store: moved the key file but could not remove the old one" << oldPath;
    qCInfo(lcStore).noquote() << "Store: moved the key file to" << path;
    return path;
}

} // namespace StoreKeyLocation
