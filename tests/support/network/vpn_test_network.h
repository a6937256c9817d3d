#pragma once

#include "support/network/command_run.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The machines of one end-to-end run, as network namespaces of this host:
//
//   this process --veth-- exit ns (WireGuard exit device, tessaro-devpanel) --veth-- client ns (tessaro-tunneld)
//                                   |
//                                 veth (withInternet)
//                                   |
//                               internet ns (services the client reaches through the exit)
//
// The exit device owns the first address of the tunnel pool. Names and this process's
// link come from the process id, so runs beside other tests do not meet; the links
// between namespaces are private to them and keep the same addresses in every run, so
// what the client shows of them stays the same.
class VpnTestNetwork {
public:
    // Why this machine cannot host the network (not root, a tool or /dev/net/tun
    // missing), or empty.
    static QString missingPrerequisite();

    // `tunnelDevice`: the name the client gives its tunnel (its userspace control socket
    // is part of the client snapshot).
    explicit VpnTestNetwork(QString tunnelDevice);
    ~VpnTestNetwork();
    VpnTestNetwork(const VpnTestNetwork&) = delete;
    VpnTestNetwork& operator=(const VpnTestNetwork&) = delete;

    // Builds everything; false with the failing step in `failure` (the host cannot do it).
    bool build(QString* failure);
    // After build(): an internet namespace behind the exit. The client namespace gets its
    // default route through the exit, which forwards it untranslated and translates the
    // tunnels' traffic to its own address: what the internet sees of the client changes
    // from clientAddress() to exitPublicAddress() when a tunnel comes up.
    bool addInternet(QString* failure);

    QString exitNamespace() const { return _exitNs; }
    QString clientNamespace() const { return _clientNs; }
    QString exitDevice() const { return _exitWg; }
    // Where this process reaches the exit namespace.
    QString exitAddressFromHost() const { return address(253, 2); }
    // The exit device's endpoint as the client namespace reaches it.
    QString exitEndpoint() const { return QStringLiteral("10.254.0.1:51820"); }
    // The client namespace's own address.
    static QString clientAddress() { return QStringLiteral("10.254.0.2"); }
    // The exit's address towards the internet: reached from the client namespace over its
    // default route (through the tunnel once one is up), and the address the internet sees.
    static QString exitPublicAddress() { return QStringLiteral("10.252.0.2"); }
    // The internet namespace's address.
    static QString internetAddress() { return QStringLiteral("10.252.0.1"); }
    static QString exitTunnelAddress() { return QStringLiteral("10.66.0.1"); }
    static QString addressPool() { return QStringLiteral("10.66.0.0/16"); }

    // The command line that runs `argv` in a namespace, ended with this process (so a
    // test that dies takes no programs with it).
    QStringList inClientArgv(const QStringList& argv) const { return inNamespaceArgv(_clientNs, argv); }
    QStringList inExitArgv(const QStringList& argv) const { return inNamespaceArgv(_exitNs, argv); }
    QStringList inInternetArgv(const QStringList& argv) const { return inNamespaceArgv(_internetNs, argv); }
    CommandRun inClient(const QStringList& argv, int timeoutMs = 20000) const;
    CommandRun inExit(const QStringList& argv, int timeoutMs = 20000) const;
    // Drops (true) or lets through again (false) the tunnels' transport on its way into the
    // exit, so handshakes go unanswered (a userspace exit device keeps answering on its
    // socket even with its link down). Answers whether nft did it.
    bool silenceExit(bool silent) const;
    // Handshake packets and bytes dropped while silenced (0 when not silenced).
    int silencedPackets() const;
    // Counts (true) or stops counting (false) the client's packets that reach the exit
    // outside the tunnel: anything from the client's own address but its WireGuard
    // transport. Answers whether nft did it.
    bool countCleartext(bool counting) const;
    // Packets counted so far (0 when not counting).
    int cleartextPackets() const;
    // Whether the controller's blocking table is loaded in the client namespace.
    bool clientBlocked() const;
    // Whether a handshake with any peer of the exit device has completed.
    bool exitHandshakeDone() const;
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
    const QString _internetNs;
    const QString _exitWg;
    const QString _tunnelDevice;
    QTemporaryDir _dir;
    bool _namespaces = false;
    bool _internet = false;
};
