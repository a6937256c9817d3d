#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // Supplementary groups of the peer process when it connected (SO_PEERGROUPS); nullopt
    // where the kernel cannot tell, and the account database is asked instead.
    std::optional<QList<gid_t>> groups;
};

// The kernel's record of who is on the other end of a Unix socket (SO_PEERCRED and
// SO_PEERGROUPS), taken when the peer connected.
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
