#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Keeps a second controller from touching what a running one owns: its socket and its
// journal, and with them the tunnel, its interface and its firewall table. For each path an
// exclusive lock on PATH.lock, a file only this controller's user can open, in a folder
// only it can change (so no other user can take the lock first). Taken before anything
// else; released by the kernel when the process ends, even by a crash.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Error text, empty when this process now holds the locks of all the paths. The paths'
    // folders must have passed ensureOwnDirectory().
    QString acquire(const QStringList& paths);

private:
    QString lock(const QString& path);
    void release();

    QList<int> _locks;
};
