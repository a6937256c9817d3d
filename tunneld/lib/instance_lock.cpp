#include "instance_lock.h"

#include "own_paths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An abstract socket name belongs to the network namespace it is bound in.
constexpr char namespaceLockName[] = "tessaro-tunneld";

} // namespace

InstanceLock::~InstanceLock()
{
    if (_namespaceSocket >= 0)
        ::close(_namespaceSocket);
    if (_journalLock >= 0)
        ::close(_journalLock);
}

QString InstanceLock::acquire(const QString& journalPath)
{
    _namespaceSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_namespaceSocket < 0)
        return QStringLiteral("cannot create the instance lock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, namespaceLockName, sizeof(namespaceLockName) - 1);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + sizeof(namespaceLockName) - 1);
    if (::bind(_namespaceSocket, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return errno == EADDRINUSE ? QStringLiteral("another controller is running in this network namespace")
                                   : QStringLiteral("cannot take the instance lock");
    }

    const QByteArray path = QFile::encodeName(journalPath + QStringLiteral(".lock"));
    _journalLock = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (_journalLock < 0 || !isOwnFile(_journalLock))
        return QStringLiteral("cannot use the lock file %1").arg(QString::fromLocal8Bit(path));
    if (::flock(_journalLock, LOCK_EX | LOCK_NB) != 0)
        return QStringLiteral("another controller uses the journal %1").arg(journalPath);
    return {};
}
