#pragma once

#include "support/devpanel/panel_process.h"
#include "support/network/vpn_test_network.h"
#include "support/tunneld/tunneld_process.h"

#include <QStringList>
#include <QUrl>

#include <memory>

// A client namespace whose tunnels reach a real exit, for a whole client to run in:
// VpnTestNetwork with its internet, tessaro-devpanel beside the exit device (the API, the
// speed test and the sign-in stand-in), a second one in the internet answering the IP
// lookup, and tessaro-tunneld in the client namespace. The addresses below are the ones
// the client namespace uses; before a tunnel they are reached over its plain route, after
// it through the tunnel.
class VpnWorld {
public:
    // Why this machine cannot host the world (not root, a tool or /dev/net/tun missing), or empty.
    static QString missingPrerequisite() { return VpnTestNetwork::missingPrerequisite(); }

    // `tunnelDevice`: the name the client gives its tunnel.
    explicit VpnWorld(QString tunnelDevice);

    // Builds the namespaces; false with the failing step (the host cannot do it).
    bool build(QString* failure);
    // Then starts the programs; false with the reason.
    bool start(QString* failure);

    VpnTestNetwork& network() { return _network; }
    PanelProcess& panel() { return *_panel; }
    TunneldProcess& controller() { return *_controller; }
    // The command line prefix that runs a program in the client namespace.
    QStringList clientLauncher() const { return _network.inClientArgv({}); }

    QUrl api() const { return _api; }
    QUrl ipLookup() const { return _ipLookup; }
    QUrl speedTest() const { return _speedTest; }
    QString controllerSocket() const { return _controller->socketPath(); }
    // The servers the panel issued tunnels on so far, in order.
    QStringList issuedServers() const;

private:
    VpnTestNetwork _network;
    std::unique_ptr<PanelProcess> _panel;
    std::unique_ptr<PanelProcess> _internet;
    std::unique_ptr<TunneldProcess> _controller;
    QUrl _api;
    QUrl _ipLookup;
    QUrl _speedTest;
};
