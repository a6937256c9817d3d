#include "instance_lock.h"

#include "own_paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    for (const int fd : std::as_const(_locks))
        ::close(fd);
    _locks.clear();
}

QString InstanceLock::acquire(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (const QString error = lock(path); !error.isEmpty()) {
            release(); // all or nothing: a refused instance holds none of them
            return error;
        }
    }
    return {};
}

QString InstanceLock::lock(const QString& path)
{
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot use the lock file %1").arg(QString::fromLocal8Bit(lockPath));
    _locks << fd;
    // Anyone who could open the file could hold the lock, read-only as well: it stays
    // this user's alone.
    if (!isOwnFile(fd) || ::fchmod(fd, 0600) != 0)
        return QStringLiteral("cannot use the lock file %1").arg(QString::fromLocal8Bit(lockPath));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return QStringLiteral("another controller uses %1").arg(path);
    return {};
}
