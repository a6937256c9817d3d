#pragma once

#include "core/services/vpn/vpn_stage.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// What the VPN service needs from whatever runs the tunnel. The signal stageChanged is
// the stage stream: every stage event of the controller, mapped to a VpnStage.
class VpnEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VpnEngine() override = default;

    // Makes the controller ready to start tunnels. Errors propagate.
    virtual QCoro::Task<> initialize() = 0;
    // Starts a tunnel from a wg-quick configuration to `endpoint`; `allowLan` keeps the
    // local networks reachable while traffic outside the tunnel is blocked. Errors propagate.
    virtual QCoro::Task<> connect(QString config, QString endpoint, bool allowLan) = 0;
    // Stops the tunnel. Never fails: an error is logged and swallowed. True when the
    // controller confirmed the tunnel down.
    virtual QCoro::Task<bool> disconnect() = 0;
    // The controller's current stage; disconnected when it gives no answer.
    virtual QCoro::Task<VpnStage> stage() = 0;
    virtual QCoro::Task<bool> isConnected() { co_return co_await stage() == VpnStage::Connected; }
    virtual QString extensionBundleId() const = 0;
    // Whether the controller blocks all traffic outside a tunnel while none is up. Errors
    // propagate.
    virtual QCoro::Task<bool> lockdown() = 0;
    // Turns that lockdown on or off (`allowLan` as for connect) and returns whether it is
    // on, as the controller answered. Errors propagate.
    virtual QCoro::Task<bool> setLockdown(bool enabled, bool allowLan) = 0;

signals:
    void stageChanged(VpnStage stage);
    // The controller stopped answering: no stage events come until it is back, and then
    // the engine reports its stage again through stageRead.
    void controllerLost();
    // The controller's stage as read again after its subscription was restored. It may
    // come late, so it is no event of whatever started meanwhile.
    void stageRead(VpnStage stage);
};
