#pragma once

#include <QString>

// Keeps a second controller from touching what a running one owns: one controller per
// network namespace (its interface and firewall table live there) and per journal. Taken
// before anything else; released by the kernel when the process ends, even by a crash.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Error text, empty when this process now holds both locks.
    QString acquire(const QString& journalPath);

private:
    int _namespaceSocket = -1;
    int _journalLock = -1;
};
