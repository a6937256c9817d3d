/*
 * Decides whether the process at the other end of a Unix socket may use the service.
 * readPeerCredentials() asks the kernel for the peer's ids and, where it can, its supplementary
 * groups. AccessPolicy looks its group up once, at construction, and allows() then compares a peer
 * with that stored id. A failed lookup narrows access to root.
 */
#include "peer_credentials.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

#include <vector>

std::optional<PeerCredentials> readPeerCredentials(int socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return std::nullopt;
    PeerCredentials peer{credentials.pid, credentials.uid, credentials.gid, std::nullopt};
    std::vector<gid_t> groups(NGROUPS_MAX);
    socklen_t groupsLength = socklen_t(groups.size() * sizeof(gid_t));
    // The kernel writes back the length in bytes: 12 bytes of 4-byte ids are 3 groups. An empty
    // list means no supplementary groups, unlike nullopt.
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &groupsLength) == 0)
        peer.groups = QList<gid_t>(groups.begin(), groups.begin() + groupsLength / sizeof(gid_t));
    return peer;
}

AccessPolicy::AccessPolicy(QString groupName) : _groupName(std::move(groupName))
{
    if (_groupName.isEmpty())
        return;
    const QByteArray name = _groupName.toLocal8Bit();
    group storage{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing group also returns 0, with found left null.
    if (::getgrnam_r(name.constData(), &storage, buffer.data(), buffer.size(), &found) == 0 && found)
        _gid = found->gr_gid;
}

bool AccessPolicy::allows(const PeerCredentials& peer) const
{
    if (peer.uid == 0)
        return true;
    if (!_gid)
        return false;
    if (peer.gid == *_gid)
        return true;
    if (peer.groups)
        return peer.groups->contains(*_gid);
    // Supplementary groups as the account database lists them for the peer's user.
    passwd storage{};
    passwd* user = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(peer.uid, &storage, buffer.data(), buffer.size(), &user) != 0 || !user)
        return false;
    int count = 64;
    std::vector<gid_t> groups(count);
    // When the array is too small, count receives the size needed for the second call.
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // Drops unused slots, whose zeros would otherwise match group 0.
    groups.resize(count);
    for (const gid_t gid : groups) {
        if (gid == *_gid)
            return true;
    }
    return false;
}
