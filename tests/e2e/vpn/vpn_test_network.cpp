/*
 * Builds a three-hop network out of namespaces on one Linux host, runs programs at either end of
 * it and reports the state a tunnel leaves there. The process id fixes the names and subnets at
 * construction, build() runs the ip, wg and wireguard-go commands in order, and the destructor
 * takes the result down. One flag, set once the first namespace exists, decides whether there is
 * anything to remove. The peer list and the client snapshot are plain text, meant to be compared
 * as whole strings.
 */
#include "vpn_test_network.h"

#include "core/services/vpn/wireguard_engine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>

// Checks in order and reports the first thing missing, so a host lacking several needs several
// runs to learn them all.
QString VpnTestNetwork::missingPrerequisite()
{
    if (geteuid() != 0)
        return QStringLiteral("needs root to make network namespaces and WireGuard devices");
    for (const char* tool : {"ip", "wg", "wireguard-go", "ping", "setpriv"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1 (scripts/install-deps.sh)").arg(QString::fromLatin1(tool));
    }
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("needs /dev/net/tun for wireguard-go");
    return {};
}

// Process 123456 gets the id "23456" and subnet 207 (123456 % 250 is 206, plus 1), so its exit
// namespace is tvpx23456 and address(253, 2) is 10.253.207.2. Five digits at most keep the device
// names below Linux's 15-character limit, and the subnet stays within 1 to 250, a valid octet.
VpnTestNetwork::VpnTestNetwork()
    : _id(QString::number(getpid() % 100000)),
      _subnet(int(getpid() % 250) + 1),
      _exitNs(QStringLiteral("tvpx") + _id),
      _clientNs(QStringLiteral("tvpc") + _id),
      _exitWg(QStringLiteral("tvw") + _id)
{
}

VpnTestNetwork::~VpnTestNetwork()
{
    // Runs after a failed build() too, which leaves its finished steps in place.
    tearDown();
}

QString VpnTestNetwork::address(int net, int host) const
{
    return QStringLiteral("10.%1.%2.%3").arg(net).arg(_subnet).arg(host);
}

bool VpnTestNetwork::build(QString* failure)
{
    const CommandRun made = runCommand({"ip", "netns", "add", _exitNs});
    if (made.code != 0) {
        *failure = QStringLiteral("cannot make a network namespace: ") + made.output.trimmed();
        return false;
    }
    // Set after the first namespace is made and not before: if that name was already taken,
    // tearDown() must not delete a namespace this object did not create.
    _namespaces = true;

    const CommandRun key = runCommand({"wg", "genkey"});
    QFile keyFile(_dir.filePath(QStringLiteral("exit.key")));
    // Permissions are narrowed while the file is still empty, so the private key is not written
    // under wider ones.
    if (key.code != 0 || !keyFile.open(QIODevice::WriteOnly)
        || !keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || keyFile.write(key.output.toLatin1()) < 0) {
        *failure = QStringLiteral("cannot write the exit key");
        return false;
    }
    // Closing flushes the buffered key to disk, where the later "wg set" step reads it by file
    // name.
    keyFile.close();

    const QString up = QStringLiteral("tvr") + _id;       // this namespace's end towards the exit
    const QString upPeer = QStringLiteral("tve") + _id;   // the exit's end
    const QString down = QStringLiteral("tvo") + _id;     // the exit's end towards the client
    const QString downPeer = QStringLiteral("tvi") + _id; // the client's end
    // Order matters: a namespace must exist before a veth end is put in it, the sysctl defaults
    // apply to devices made afterwards, and wireguard-go must create the device before wg
    // configures it. Each /30 has room for exactly the two ends of its link. The /16 on the exit
    // device routes the whole tunnel pool into it.
    const QList<QStringList> steps{
        {"ip", "netns", "add", _clientNs},
        // No duplicate address detection: link-local addresses are final at once, so the
        // before and after pictures of the client namespace see no flag change.
        {"ip", "netns", "exec", _clientNs, "sysctl", "-qw", "net.ipv6.conf.all.accept_dad=0",
         "net.ipv6.conf.default.accept_dad=0"},
        {"ip", "link", "add", up, "type", "veth", "peer", "name", upPeer, "netns", _exitNs},
        {"ip", "addr", "add", address(253, 1) + "/30", "dev", up},
        {"ip", "link", "set", up, "up"},
        {"ip", "-n", _exitNs, "addr", "add", address(253, 2) + "/30", "dev", upPeer},
        {"ip", "-n", _exitNs, "link", "set", upPeer, "up"},
        {"ip", "-n", _exitNs, "link", "set", "lo", "up"},
        {"ip", "-n", _exitNs, "link", "add", down, "type", "veth", "peer", "name", downPeer, "netns", _clientNs},
        {"ip", "-n", _exitNs, "addr", "add", address(254, 1) + "/30", "dev", down},
        {"ip", "-n", _exitNs, "link", "set", down, "up"},
        {"ip", "-n", _clientNs, "addr", "add", address(254, 2) + "/30", "dev", downPeer},
        {"ip", "-n", _clientNs, "link", "set", downPeer, "up"},
        {"ip", "-n", _clientNs, "link", "set", "lo", "up"},
        {"ip", "netns", "exec", _exitNs, "wireguard-go", _exitWg},
        {"ip", "netns", "exec", _exitNs, "wg", "set", _exitWg, "private-key", keyFile.fileName(), "listen-port", "51820"},
        {"ip", "-n", _exitNs, "addr", "add", exitTunnelAddress() + "/16", "dev", _exitWg},
        {"ip", "-n", _exitNs, "link", "set", _exitWg, "up"},
    };
    for (const QStringList& step : steps) {
        const CommandRun r = runCommand(step);
        if (r.code != 0) {
            *failure = step.join(' ') + ": " + r.output.trimmed();
            return false;
        }
    }
    return true;
}

void VpnTestNetwork::tearDown()
{
    if (!_namespaces)
        return;
    // Cleared first, so a second call does nothing. The results below are ignored because a build
    // that stopped early lacks some of these devices and namespaces.
    _namespaces = false;
    // Deleting the devices ends their wireguard-go processes; the namespaces take the veth
    // pairs with them.
    runCommand({"ip", "-n", _exitNs, "link", "del", _exitWg});
    runCommand({"ip", "link", "del", QStringLiteral("tvr") + _id});
    runCommand({"ip", "netns", "del", _clientNs});
    runCommand({"ip", "netns", "del", _exitNs});
}

// Both ip and setpriv replace themselves with the next program, so the death signal set by setpriv
// applies to the process that becomes argv. An empty argv gives the bare prefix, for callers that
// append a program themselves.
QStringList VpnTestNetwork::inNamespaceArgv(const QString& ns, const QStringList& argv)
{
    return QStringList{"ip", "netns", "exec", ns, "setpriv", "--pdeathsig", "TERM"} + argv;
}

CommandRun VpnTestNetwork::inClient(const QStringList& argv, int timeoutMs) const
{
    return runCommand(inClientArgv(argv), timeoutMs);
}

CommandRun VpnTestNetwork::inExit(const QStringList& argv, int timeoutMs) const
{
    return runCommand(inExitArgv(argv), timeoutMs);
}

QString VpnTestNetwork::exitPeerAddresses() const
{
    // "<public key>\t<address>/32" per peer; the keys are not needed here.
    const CommandRun shown = inExit({"wg", "show", _exitWg, "allowed-ips"});
    // A failure comes back as text, so a caller comparing with the empty string cannot take it for
    // "no peers".
    if (shown.code != 0)
        return QStringLiteral("(wg show failed: ") + shown.output.trimmed() + ')';
    QStringList addresses;
    for (const QString& line : shown.output.split('\n', Qt::SkipEmptyParts))
        addresses << line.section('\t', 1);
    return addresses.join('\n');
}

QString VpnTestNetwork::clientSnapshot() const
{
    // Queue lengths are cut from the link lines, so a difference in them alone does not make two
    // snapshots differ.
    static const QRegularExpression queueLength(QStringLiteral(" qlen [0-9]+"));
    QString picture = runCommand({"ip", "-n", _clientNs, "-o", "link", "show"}).output.remove(queueLength);
    for (const QStringList& part : QList<QStringList>{
             {"ip", "-n", _clientNs, "-o", "addr", "show"},
             {"ip", "-n", _clientNs, "-4", "rule", "show"},
             {"ip", "-n", _clientNs, "-6", "rule", "show"},
             {"ip", "-n", _clientNs, "-4", "route", "show", "table", "all"},
             {"ip", "-n", _clientNs, "-6", "route", "show", "table", "all"},
             {"ip", "netns", "exec", _clientNs, "sysctl", "-n", "net.ipv4.conf.all.src_valid_mark"},
         })
        picture += runCommand(part).output;
    // A network namespace does not separate files, so this socket and the resolver files below are
    // the host's own.
    const QString controlSocket =
        QStringLiteral("/var/run/wireguard/%1.sock").arg(QString::fromLatin1(WireGuardEngine::serviceName));
    picture += controlSocket + (QFile::exists(controlSocket) ? " present\n" : " absent\n");
    for (const char* resolver : {"/etc/resolv.conf", "/run/resolvconf/resolv.conf", "/run/systemd/resolve/resolv.conf"}) {
        // A file that cannot be opened adds nothing, so one that appears or vanishes between two
        // snapshots shows up just as changed content does.
        QFile file(QString::fromLatin1(resolver));
        if (file.open(QIODevice::ReadOnly))
            picture += file.fileName() + ' '
                + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex() + '\n';
    }
    return picture;
}
