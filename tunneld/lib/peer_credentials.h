#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The kernel's record of who is on the other end of a Unix socket (SO_PEERCRED).
std::optional<PeerCredentials> readPeerCredentials(int socketDescriptor);

// Who may control tunnels: root, and members of one group (by primary or supplementary
// membership). A group that does not exist admits root only.
class AccessPolicy {
public:
    explicit AccessPolicy(QString groupName);

    bool allows(const PeerCredentials& peer) const;
    std::optional<gid_t> groupId() const { return _gid; }
    const QString& groupName() const { return _groupName; }

private:
    QString _groupName;
    std::optional<gid_t> _gid;
};
