#pragma once

#include "core/services/vpn/controller_subscription.h"
#include "core/services/vpn/tunnel_controller_client.h"
#include "core/services/vpn/vpn_engine.h"

#include <chrono>
#include <optional>

// The engine over the WireGuard tunnel controller's local socket. Requests use
// connections of their own; one long-lived subscription feeds stageChanged and is
// re-established whenever the controller comes back.
class WireGuardEngine final : public VpnEngine {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultRetryInterval{2000};
    // The name the controller registers its tunnels under.
    static constexpr const char* serviceName = "tessaro";
    // Used when the platform reports no package name.
    static constexpr const char* builtInBundleId = "app.tessaro.desktop";
    // The controller's refusal of a start before initialize (as after its own restart).
    static constexpr const char* notInitializedError = "not initialized";

    explicit WireGuardEngine(TunnelControllerClient client = TunnelControllerClient(),
                             std::optional<QString> packageName = std::nullopt,
                             std::chrono::milliseconds retryInterval = defaultRetryInterval, QObject* parent = nullptr);

    QCoro::Task<> initialize() override;
    QCoro::Task<> connect(QString config, QString endpoint, bool allowLan) override;
    QCoro::Task<bool> disconnect() override;
    QCoro::Task<VpnStage> stage() override;
    QString extensionBundleId() const override { return _extensionBundleId; }
    QCoro::Task<bool> lockdown() override;
    QCoro::Task<bool> setLockdown(bool enabled, bool allowLan) override;

    bool isSubscribed() const { return _subscription.isSubscribed(); }

private:
    // The stage the controller answers; none when it gives no usable answer.
    QCoro::Task<std::optional<VpnStage>> _queryStage();
    QCoro::Task<> _resync();
    QCoro::Task<> _awaitSubscription();

    TunnelControllerClient _client;
    QString _extensionBundleId;
    ControllerSubscription _subscription;
};
