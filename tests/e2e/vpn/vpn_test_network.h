#pragma once

#include "command_run.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The machines of one end-to-end run, as network namespaces of this host:
//
//   this process --veth-- exit ns (WireGuard exit device, tessaro-devpanel) --veth-- client ns (tessaro-tunneld)
//
// The exit device owns the first address of the tunnel pool. Names and the two small
// subnets come from the process id, so runs beside other tests do not meet.
class VpnTestNetwork {
public:
    // Why this machine cannot host the network (not root, a tool or /dev/net/tun
    // missing), or empty.
    static QString missingPrerequisite();

    VpnTestNetwork();
    ~VpnTestNetwork();
    VpnTestNetwork(const VpnTestNetwork&) = delete;
    VpnTestNetwork& operator=(const VpnTestNetwork&) = delete;

    // Builds everything; false with the failing step in `failure` (the host cannot do it).
    bool build(QString* failure);

    QString exitNamespace() const { return _exitNs; }
    QString clientNamespace() const { return _clientNs; }
    QString exitDevice() const { return _exitWg; }
    // Where this process reaches the exit namespace.
    QString exitAddressFromHost() const { return address(253, 2); }
    // The exit device's endpoint as the client namespace reaches it.
    QString exitEndpoint() const { return address(254, 1) + QStringLiteral(":51820"); }
    static QString exitTunnelAddress() { return QStringLiteral("10.66.0.1"); }
    static QString addressPool() { return QStringLiteral("10.66.0.0/16"); }

    // The command line that runs `argv` in a namespace, ended with this process (so a
    // test that dies takes no programs with it).
    QStringList inClientArgv(const QStringList& argv) const { return inNamespaceArgv(_clientNs, argv); }
    QStringList inExitArgv(const QStringList& argv) const { return inNamespaceArgv(_exitNs, argv); }
    CommandRun inClient(const QStringList& argv, int timeoutMs = 20000) const;
    CommandRun inExit(const QStringList& argv, int timeoutMs = 20000) const;
    // The tunnel addresses the exit device holds a peer for, one a line (empty: no peers).
    QString exitPeerAddresses() const;
    // Everything a tunnel may change in the client namespace: links, addresses, rules,
    // routes of every table, src_valid_mark, the userspace device's control socket and
    // the host's resolver files.
    QString clientSnapshot() const;

private:
    static QStringList inNamespaceArgv(const QString& ns, const QStringList& argv);
    QString address(int net, int host) const;
    void tearDown();

    const QString _id;
    const int _subnet;
    const QString _exitNs;
    const QString _clientNs;
    const QString _exitWg;
    QTemporaryDir _dir;
    bool _namespaces = false;
};
