/*
 * Builds a small routed network from Linux network namespaces: a client linked to an exit that
 * runs a WireGuard device, and on request an internet behind that exit. build() comes first,
 * addInternet() extends what it made, and tearDown() removes everything, including what a failed
 * build left. Setup is a list of commands in which the first failure stops the work and becomes
 * the failure text. The remaining methods run commands inside a namespace and read their exit code
 * or output, with nft tables as switches and packet counters.
 */
#include "support/network/vpn_test_network.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>

QString VpnTestNetwork::missingPrerequisite()
{
    // Reports only the first thing lacking; an empty text means that all of it is there.
    if (geteuid() != 0)
        return QStringLiteral("needs root to make network namespaces and WireGuard devices");
    for (const char* tool : {"ip", "wg", "wireguard-go", "ping", "setpriv", "nft"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1 (scripts/install-deps.sh)").arg(QString::fromLatin1(tool));
    }
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("needs /dev/net/tun for wireguard-go");
    return {};
}

namespace {
// The table that silences the exit, and its one rule's counter.
const QString silenceTable = QStringLiteral("inet tvp_silence");
} // namespace

// Names and subnet come from the process id, so that test processes running side by side rarely
// collide. Process 123456 gets the id 23456 and the subnet 207; the subnet stays within 1 to 250,
// a valid address byte. At most five digits after a short prefix also keep device names within
// Linux's limit of 15 characters.
VpnTestNetwork::VpnTestNetwork(QString tunnelDevice)
    : _id(QString::number(getpid() % 100000)), _subnet(int(getpid() % 250) + 1), _exitNs(QStringLiteral("tvpx") + _id),
      _clientNs(QStringLiteral("tvpc") + _id), _internetNs(QStringLiteral("tvpi") + _id),
      _exitWg(QStringLiteral("tvw") + _id), _tunnelDevice(std::move(tunnelDevice))
{
}

VpnTestNetwork::~VpnTestNetwork()
{
    tearDown();
}

QString VpnTestNetwork::address(int net, int host) const
{
    // With subnet 207, address(253, 1) is 10.253.207.1.
    return QStringLiteral("10.%1.%2.%3").arg(net).arg(_subnet).arg(host);
}

// Needs a valid failure pointer, which is written only when a step fails.
bool VpnTestNetwork::build(QString* failure)
{
    const CommandRun made = runCommand({"ip", "netns", "add", _exitNs});
    if (made.code != 0) {
        *failure = QStringLiteral("cannot make a network namespace: ") + made.output.trimmed();
        return false;
    }
    // Set as soon as one namespace exists, so that tearDown() also cleans up after a failure
    // further down.
    _namespaces = true;

    const CommandRun key = runCommand({"wg", "genkey"});
    QFile keyFile(_dir.filePath(QStringLiteral("exit.key")));
    // The order matters: the file is restricted to its owner before the private key is written
    // into it.
    if (key.code != 0 || !keyFile.open(QIODevice::WriteOnly)
        || !keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || keyFile.write(key.output.toLatin1()) < 0) {
        *failure = QStringLiteral("cannot write the exit key");
        return false;
    }
    // Closing flushes the key to disk, where the "wg set" step below reads it by name.
    keyFile.close();

    const QString up = QStringLiteral("tvr") + _id;       // this namespace's end towards the exit
    const QString upPeer = QStringLiteral("tve") + _id;   // the exit's end
    const QString down = QStringLiteral("tvo") + _id;     // the exit's end towards the client
    const QString downPeer = QStringLiteral("tvi") + _id; // the client's end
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
        {"ip", "-n", _exitNs, "addr", "add", "10.254.0.1/30", "dev", down},
        {"ip", "-n", _exitNs, "link", "set", down, "up"},
        {"ip", "-n", _clientNs, "addr", "add", clientAddress() + "/30", "dev", downPeer},
        {"ip", "-n", _clientNs, "link", "set", downPeer, "up"},
        {"ip", "-n", _clientNs, "link", "set", "lo", "up"},
        {"ip", "netns", "exec", _exitNs, "wireguard-go", _exitWg},
        {"ip", "netns", "exec", _exitNs, "wg", "set", _exitWg, "private-key", keyFile.fileName(), "listen-port",
         "51820"},
        {"ip", "-n", _exitNs, "addr", "add", exitTunnelAddress() + "/16", "dev", _exitWg},
        {"ip", "-n", _exitNs, "link", "set", _exitWg, "up"},
    };
    for (const QStringList& step : steps) {
        const CommandRun r = runCommand(step);
        // The message starts with the whole command, as the output alone may not tell which step
        // failed.
        if (r.code != 0) {
            *failure = step.join(' ') + ": " + r.output.trimmed();
            return false;
        }
    }
    return true;
}

bool VpnTestNetwork::addInternet(QString* failure)
{
    const QString out = QStringLiteral("tvn") + _id; // the exit's end towards the internet
    const QString in = QStringLiteral("tvm") + _id;  // the internet's end
    const CommandRun made = runCommand({"ip", "netns", "add", _internetNs});
    if (made.code != 0) {
        *failure = QStringLiteral("cannot make a network namespace: ") + made.output.trimmed();
        return false;
    }
    // tearDown() looks at this only after a build() that made its namespace, so build() has to
    // come first.
    _internet = true;
    // The internet side gets a route back to the client's link but none to the tunnel's address
    // pool, so pool traffic needs the masquerade rule to be answered. The client's own address
    // stays visible there, which tells traffic outside the tunnel from traffic through it. Each
    // nft command is one argument; no shell is involved, so its braces and semicolons need no
    // quoting.
    const QList<QStringList> steps{
        {"ip", "-n", _internetNs, "link", "set", "lo", "up"},
        {"ip", "-n", _exitNs, "link", "add", out, "type", "veth", "peer", "name", in, "netns", _internetNs},
        {"ip", "-n", _exitNs, "addr", "add", exitPublicAddress() + "/30", "dev", out},
        {"ip", "-n", _exitNs, "link", "set", out, "up"},
        {"ip", "-n", _internetNs, "addr", "add", internetAddress() + "/30", "dev", in},
        {"ip", "-n", _internetNs, "link", "set", in, "up"},
        // The client's own address is answered through the exit, untranslated.
        {"ip", "-n", _internetNs, "route", "add", "10.254.0.0/30", "via", exitPublicAddress()},
        {"ip", "-n", _clientNs, "route", "add", "default", "via", "10.254.0.1"},
        {"ip", "netns", "exec", _exitNs, "sysctl", "-qw", "net.ipv4.ip_forward=1"},
        {"ip", "netns", "exec", _exitNs, "nft", "add table ip tvp_nat"},
        {"ip", "netns", "exec", _exitNs, "nft", "add chain ip tvp_nat out { type nat hook postrouting priority 100; }"},
        {"ip", "netns", "exec", _exitNs, "nft",
         QStringLiteral("add rule ip tvp_nat out ip saddr %1 oifname %2 masquerade").arg(addressPool(), out)},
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

bool VpnTestNetwork::silenceExit(bool silent) const
{
    // WireGuard carries handshakes and data over the same UDP port, so this one rule stops both.
    // Deleting the table also deletes the counter, so silencedPackets() has to be read before the
    // silence is lifted.
    const QStringList steps = silent
        ? QStringList{QStringLiteral("add table ") + silenceTable,
                      QStringLiteral("add chain %1 in { type filter hook input priority 0; }").arg(silenceTable),
                      QStringLiteral("add rule %1 in udp dport 51820 counter drop").arg(silenceTable)}
        : QStringList{QStringLiteral("delete table ") + silenceTable};
    for (const QString& step : steps) {
        // Steps done before a failure stay in place.
        if (inExit({"nft", step}).code != 0)
            return false;
    }
    return true;
}

namespace {
// The packets of the first counter in an `nft list table` output; 0 when the listing failed.
int firstCounter(const CommandRun& listed)
{
    static const QRegularExpression counter(QStringLiteral("counter packets ([0-9]+)"));
    // "counter packets 12 bytes 1776" gives 12. A listing without a counter gives 0 as well, so 0
    // does not prove that the table exists.
    return listed.code == 0 ? counter.match(listed.output).captured(1).toInt() : 0;
}
} // namespace

int VpnTestNetwork::silencedPackets() const
{
    return firstCounter(inExit({"nft", QStringLiteral("list table ") + silenceTable}));
}

bool VpnTestNetwork::countCleartext(bool counting) const
{
    const QString table = QStringLiteral("ip tessaro_test_cleartext");
    // Prerouting sees both packets for the exit itself and packets to be forwarded, and priority
    // -300 comes before address translation. The order of the rules does the sorting: WireGuard
    // packets return at the first, so only the others reach the counter. Three tunnel packets and
    // two plain pings from the client's address count as 2.
    const QStringList steps = counting
        ? QStringList{QStringLiteral("add table ") + table,
                      QStringLiteral("add chain %1 in { type filter hook prerouting priority -300; }").arg(table),
                      QStringLiteral("add rule %1 in ip saddr %2 udp dport 51820 return").arg(table, clientAddress()),
                      QStringLiteral("add rule %1 in ip saddr %2 counter").arg(table, clientAddress())}
        : QStringList{QStringLiteral("delete table ") + table};
    for (const QString& step : steps) {
        if (inExit({"nft", step}).code != 0)
            return false;
    }
    return true;
}

int VpnTestNetwork::cleartextPackets() const
{
    // The "return" rule has no counter, so the first one found is that of the cleartext rule.
    return firstCounter(inExit({"nft", QStringLiteral("list table ip tessaro_test_cleartext")}));
}

bool VpnTestNetwork::clientBlocked() const
{
    // Only the exit code counts: listing succeeds when the table exists in the client's namespace,
    // and any failure reads as not blocked.
    return inClient({"nft", "list", "table", "inet", "tessaro"}).code == 0;
}

void VpnTestNetwork::tearDown()
{
    // Makes a second call do nothing, such as the destructor's after a test has torn the network
    // down itself.
    if (!_namespaces)
        return;
    _namespaces = false;
    if (_internet)
        runCommand({"ip", "netns", "del", _internetNs});
    // Deleting the devices ends their wireguard-go processes; the namespaces take the veth
    // pairs with them.
    runCommand({"ip", "-n", _exitNs, "link", "del", _exitWg});
    // This end lies outside the namespaces; deleting it removes its peer in the exit too. Results
    // are ignored here, since after a partial build some of these things do not exist.
    runCommand({"ip", "link", "del", QStringLiteral("tvr") + _id});
    runCommand({"ip", "netns", "del", _clientNs});
    runCommand({"ip", "netns", "del", _exitNs});
}

QStringList VpnTestNetwork::inNamespaceArgv(const QString& ns, const QStringList& argv)
{
    // Both ip and setpriv replace themselves with the command, so the process started is the
    // command itself. The kernel sends it SIGTERM when its parent dies, so it does not outlive an
    // aborted test.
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

bool VpnTestNetwork::exitHandshakeDone() const
{
    // "<public key>\t<seconds since the epoch, 0 for never>" per peer.
    const CommandRun shown = inExit({"wg", "show", _exitWg, "latest-handshakes"});
    for (const QString& line : shown.output.split('\n', Qt::SkipEmptyParts)) {
        // One peer with a time above 0 is enough. An error text has no tab, so it reads as 0 and
        // the answer is false.
        if (line.section('\t', 1).toLongLong() > 0)
            return true;
    }
    return false;
}

QString VpnTestNetwork::exitPeerAddresses() const
{
    // "<public key>\t<address>/32" per peer; the keys are not needed here.
    const CommandRun shown = inExit({"wg", "show", _exitWg, "allowed-ips"});
    // The error is returned as text because an empty result already means that the exit has no
    // peers.
    if (shown.code != 0)
        return QStringLiteral("(wg show failed: ") + shown.output.trimmed() + ')';
    QStringList addresses;
    for (const QString& line : shown.output.split('\n', Qt::SkipEmptyParts))
        addresses << line.section('\t', 1);
    return addresses.join('\n');
}

// Describes the client's network state as one text, so that two pictures can be compared for
// equality. Failed commands add their error output too, so a command that starts or stops working
// also shows as a difference.
QString VpnTestNetwork::clientSnapshot() const
{
    // The queue length is left out, so that a change in it alone does not make two pictures
    // differ.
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
    // Network namespaces do not separate files, so the control socket and the resolver files are
    // looked up directly from here.
    const QString controlSocket = QStringLiteral("/var/run/wireguard/%1.sock").arg(_tunnelDevice);
    picture += controlSocket + (QFile::exists(controlSocket) ? " present\n" : " absent\n");
    for (const char* resolver :
         {"/etc/resolv.conf", "/run/resolvconf/resolv.conf", "/run/systemd/resolve/resolv.conf"}) {
        // A hash keeps the picture short and still shows a changed content. A file that cannot be
        // opened adds no line, so one that appears or vanishes shows as well.
        QFile file(QString::fromLatin1(resolver));
        if (file.open(QIODevice::ReadOnly))
            picture += file.fileName() + ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()
                + '\n';
    }
    return picture;
}
