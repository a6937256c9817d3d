#pragma once

#include "host_resolver.h"
#include "leak_firewall_rules.h"
#include "lockdown_state.h"
#include "marked_lookup.h"
#include "tunnel_health.h"
#include "tunnel_journal.h"
#include "tunnel_options.h"
#include "tunnel_probe.h"
#include "wg_quick_config.h"
#include "wireguard_device.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <memory>

// Runs at most one WireGuard tunnel and reports its stage:
// "disconnected" -> "connecting" -> "connected" | "noConnection" | "disconnected" (error)
// and "connected"/"connecting" -> "disconnecting" -> "disconnected" on stop.
class TunnelController : public QObject {
    Q_OBJECT
public:
    explicit TunnelController(TunnelOptions options, QObject* parent = nullptr);
    ~TunnelController() override;

    QString stage() const { return _stage; }
    QString tunnelName() const { return _name; }

    // Sets the interface name of later tunnels. Error text, empty on success.
    QString initialize(const QString& name);
    // Validates the configuration and, when accepted, starts bringing the tunnel up in the
    // background, in place of a tunnel that is up or on its way. Error text, empty when
    // accepted (an invalid configuration leaves everything as it is).
    // With a default route through the tunnel, traffic outside it is blocked from here on
    // until stop(), also when the tunnel fails; a blocking already in place stays on.
    QString start(const QByteArray& wgQuickConfig, bool allowLan = false);
    // Takes the tunnel down (cancelling a start in progress, or after a teardown under way)
    // and lifts the blocking; done once the blocking is lifted. Error text when neither a
    // tunnel nor the blocking was in place, or when the blocking could not be lifted.
    // Under lockdown the lockdown's own table takes the tunnel's place, in one transaction;
    // `Exit` (the controller ends) lifts every blocking all the same.
    enum class StopFor { Client, Exit };
    QCoro::Task<QString> stop(StopFor reason = StopFor::Client);
    // Lockdown: traffic outside a tunnel stays blocked while none is up, from the controller's
    // start on (recorded in the state folder). Error text, empty once recorded and in place.
    QCoro::Task<QString> setLockdown(bool enabled, bool allowLan);
    bool isLockdown() const { return _lockdown.enabled; }
    // Whether the leak protection blocks traffic outside the tunnel now.
    bool isBlocking() const { return _blocking; }
    bool isTunnelActive() const;
    // Byte counters of the tunnel interface while one exists.
    std::optional<std::pair<quint64, quint64>> stats() const;

    // Undoes what a crashed earlier run left behind, from its journal, keeping (or putting
    // back) the blocking of a tunnel it was asked for.
    QCoro::Task<> cleanUpLeftovers();
    // Takes the tunnel down for a new run of the controller (an upgrade) with its blocking
    // kept in place and in the journal, as a crash would leave it.
    QCoro::Task<> handOver();

    // The system resumed from sleep, or a link or route changed (interface index, 0 for
    // none in particular): once things settle, a tunnel that is up gets its peers set again
    // and a fresh handshake, without waiting for the health rules to notice a dead path.
    void onResumed();
    void onNetworkChanged(int interfaceIndex);

signals:
    // The stage changed, or the blocking did (then with the same stage).
    void stageChanged(const QString& stage, const QString& error);
    void bringUpEnded();
    void teardownEnded();
    void tableChanged();

private:
    enum class Outcome { Connected, Cancelled, Failed, NoHandshake };

    QCoro::Task<> bringUp(WgQuickConfig config, bool allowLan, quint64 attempt);
    QCoro::Task<> replace(WgQuickConfig config, bool allowLan, quint64 attempt);
    QCoro::Task<std::optional<QHostAddress>> resolveEndpoint(QString host);
    QCoro::Task<Outcome> bringUpSteps(WgQuickConfig config, bool allowLan, quint64 attempt, QString* error);
    // The phases of bringUpSteps, in order. Each yields the outcome when the bring-up ends
    // with it, none to go on.
    QCoro::Task<std::optional<Outcome>> resolvePeers(const WgQuickConfig& config, quint64 attempt,
                                                     DeviceSettings* settings, QList<QHostAddress>* endpoints,
                                                     QString* error);
    QCoro::Task<std::optional<Outcome>> blockOutside(const QString& name, const WgQuickConfig& config, quint32 fwMark,
                                                     quint32 policyTable, bool allowLan, quint64 attempt,
                                                     QString* error);
    QCoro::Task<std::optional<Outcome>> setUpDevice(const QString& name, const WgQuickConfig& config,
                                                    const DeviceSettings& settings, quint32 policyTable,
                                                    const QList<QHostAddress>& endpoints, quint64 attempt,
                                                    QString* error);
    QCoro::Task<Outcome> awaitHandshake(const WgQuickConfig& config, quint64 attempt, QString* error);
    QCoro::Task<QString> createDevice();
    // What the tunnel's table gives way to: nothing (Keep), no table (Lift), or the
    // lockdown's own table (Lockdown).
    enum class Blocking { Keep, Lift, Lockdown };
    QCoro::Task<> teardown(Blocking blocking);
    QCoro::Task<> onDeviceLost();
    QCoro::Task<> checkHealth();
    QCoro::Task<> provokeHandshakes(bool reconfigure);
    QCoro::Task<> lookUpEndpointsAgain();
    bool isUp() const;
    void refreshAfterSettling();
    void recordSystemResolvers();
    QCoro::Task<> refreshPath();
    void setStage(const QString& stage, const QString& error = {});
    void setBlocking(bool blocking);
    // Writes what the tunnel changed and the table's policy while one is (being) put in
    // place; removes the journal when there is neither.
    void persistJournal();
    enum class TableChange { Put, Renew, Lift };
    // Puts the table in place for `policy` (Put), again for the policy in place with the
    // services' current addresses (Renew, nothing when none is), or removes it (Lift).
    // One change at a time, in the order asked. Error text, empty on success.
    QCoro::Task<QString> changeTable(TableChange change, std::optional<FirewallPolicy> policy = std::nullopt);
    // Looks the allowed services' names up again and renews the table when one moved.
    QCoro::Task<> refreshServices();
    QList<AllowedService> serviceAddresses() const;
    bool hasServiceNames() const;
    FirewallPolicy lockdownPolicy() const;
    // Whether the table in place is the lockdown's own, not one of a tunnel.
    bool isLockdownTable() const;
    quint32 lookupMark() const;

    TunnelOptions _options;
    JournalFile _journalFile;
    QString _name;
    QString _stage = QStringLiteral("disconnected");
    std::unique_ptr<WireGuardDevice> _device;
    std::unique_ptr<HostLookup> _lookup;             // while an endpoint name is resolved
    std::unique_ptr<MarkedHostLookup> _markedLookup; // while one is looked up again, connected
    QList<DnsServer> _systemResolvers;               // recorded at start, before the tunnel's own are applied
    bool _resolversRecorded = false;
    QList<std::pair<WgKey, QString>> _endpointNames; // peers whose endpoint is a name
    QStringList _unresolvable;                       // names whose last lookup again failed, logged once
    TunnelJournal _journal;
    quint64 _attempt = 0;
    bool _bringUpRunning = false;
    bool _tearingDown = false;
    bool _deviceLost = false;
    bool _blocking = false;
    // The policy of the table in place, or of the one being put in place (journaled first).
    std::optional<FirewallPolicy> _blockingPolicy;
    bool _tableChanging = false;
    QHash<QString, QList<QHostAddress>> _serviceNames; // the last addresses each service name gave
    QStringList _unresolvableServices;                 // names whose last lookup failed, logged once
    bool _refreshingServices = false;
    bool _refreshServicesAgain = false;
    QTimer _serviceRefresh; // while blocking
    LockdownFile _lockdownFile;
    LockdownState _lockdown;
    bool _replacing = false; // from a start that replaces a tunnel until its own bring-up begins
    QTimer _monitor;
    QTimer _healthTimer;
    QTimer _settleTimer;  // from a resume or network change to the refresh
    int _tunnelIndex = 0; // of the interface while connected, to tell its own changes apart
    TunnelHealth _health;
    TunnelProbe _probe;
    bool _checkingHealth = false;
    std::optional<DeviceSettings> _settings; // of the running tunnel, to set its peers again
    QList<std::pair<WgKey, int>> _keepalive; // peers with an endpoint and their own keepalive
};
