/*
 * Decides by type, owner and mode bits whether a folder or an open file may be used, and creates
 * folders that are missing. ensureOwnDirectory() calls itself for missing parents, and a new
 * folder passes the same final checks as one that was there.
 */
#include "own_paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reading by others is allowed here: 0644 passes, 0664 does not.
bool isOwnAndClosed(const struct stat& info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QString ensureOwnDirectory(const QString& directory, mode_t mode)
{
    const QString path = QDir::cleanPath(directory);
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    // lstat() sees a symbolic link as itself, so it fails the folder check below instead of being
    // followed.
    if (::lstat(encoded.constData(), &info) != 0) {
        if (errno != ENOENT)
            return QStringLiteral("cannot inspect %1").arg(path);
        const QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
        if (parent != path) {
            // Missing parents are made the same way; existing ones are left as they are
            // (shared folders such as /run belong to the system).
            if (::lstat(QFile::encodeName(parent).constData(), &info) != 0) {
                if (const QString error = ensureOwnDirectory(parent); !error.isEmpty())
                    return error;
            }
        }
        // EEXIST is no error: someone may have made it since the first look, and the checks below
        // judge it.
        if (::mkdir(encoded.constData(), mode) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1").arg(path);
        if (::lstat(encoded.constData(), &info) != 0)
            return QStringLiteral("cannot inspect %1").arg(path);
        if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            ::chmod(encoded.constData(), mode); // the umask may have opened or closed it
        if (::lstat(encoded.constData(), &info) != 0)
            return QStringLiteral("cannot inspect %1").arg(path);
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (!isOwnAndClosed(info))
        return QStringLiteral("%1 is not owned by this user or others can write to it").arg(path);
    // Only takes bits away: 0755 with mode 0700 has 0055 too many and becomes 0700, while 0500
    // stays as it is.
    if ((info.st_mode & 0777 & ~mode) != 0 && ::chmod(encoded.constData(), info.st_mode & 0777 & mode) != 0)
        return QStringLiteral("cannot close %1 to others").arg(path);
    return {};
}

bool isOwnFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && isOwnAndClosed(info);
}
