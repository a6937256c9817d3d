#include "core/services/vpn/wireguard_engine.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/vpn/controller_line.h"
#include "core/utils/logging.h"

#include <QCoroSignal>

WireGuardEngine::WireGuardEngine(TunnelControllerClient client, std::optional<QString> packageName,
                                 std::chrono::milliseconds retryInterval, QObject* parent)
    : VpnEngine(parent), _client(std::move(client)),
      _extensionBundleId((packageName && !packageName->isEmpty() ? *packageName : QString::fromLatin1(builtInBundleId))
                         + QStringLiteral(".VPNExtension")),
      _subscription(_client.socketPath(), _client.timeout(), retryInterval)
{
    QObject::connect(
        &_subscription, &ControllerSubscription::stageEvent, this,
        [this](const QString& name, bool blocking) { Q_EMIT stageChanged(stageFromEventName(name, blocking)); });
    // Stages that changed while the controller was away were never sent: read it again.
    QObject::connect(&_subscription, &ControllerSubscription::established, this, [this](bool resumed) {
        if (resumed)
            startDetached(_resync(), lcVpn(), "VPN: re-reading the stage failed");
    });
    QObject::connect(&_subscription, &ControllerSubscription::lost, this, &VpnEngine::controllerLost);
    _subscription.start();
}

QCoro::Task<> WireGuardEngine::initialize()
{
    const QString name = QString::fromLatin1(serviceName);
    co_await _client.call(QStringLiteral("initialize"),
                          {{QStringLiteral("name"), name}, {QStringLiteral("description"), name}});
}

QCoro::Task<> WireGuardEngine::connect(QString config, QString endpoint, bool allowLan)
{
    const QJsonObject request{{QStringLiteral("serverAddress"), endpoint},
                              {QStringLiteral("wgQuickConfig"), config},
                              {QStringLiteral("providerBundleIdentifier"), _extensionBundleId},
                              {QStringLiteral("allowLan"), allowLan}};
    co_await guarded(this, _awaitSubscription());
    try {
        co_await guarded(this, _client.call(QStringLiteral("start"), request));
        co_return;
    } catch (const TunnelControllerError& error) {
        if (error.reason() != TunnelControllerError::Reason::Refused
            || error.detail() != QLatin1String(notInitializedError))
            throw;
    }
    // The controller was restarted since initialize() and has forgotten the tunnel's name.
    qCInfo(lcVpn) << "VPN: the tunnel controller was restarted; initializing it again";
    co_await guarded(this, initialize());
    co_await _client.call(QStringLiteral("start"), request);
}

// The controller sends a tunnel's stages only to the subscribers it has when they
// change: a start sent while the subscription is still waiting to retry (as just after
// the controller's restart) would come up unseen. A subscription refused or unreachable
// ends the wait at once: the start then reports the same refusal.
QCoro::Task<> WireGuardEngine::_awaitSubscription()
{
    if (_subscription.isSubscribed())
        co_return;
    _subscription.retryNow();
    // A missing socket fails the attempt at once, before anything could wait for it.
    bool subscribed = _subscription.isSubscribed();
    if (_subscription.isTrying())
        subscribed =
            (co_await guarded(this, qCoro(&_subscription, &ControllerSubscription::attemptEnded, _client.timeout())))
                .value_or(false);
    if (!subscribed)
        qCWarning(lcVpn) << "VPN: starting without stage events; the controller did not accept a subscription";
}

QCoro::Task<bool> WireGuardEngine::disconnect()
{
    try {
        co_await _client.call(QStringLiteral("stop"));
        co_return true;
    } catch (const TunnelControllerError& error) {
        qCWarning(lcVpn).noquote() << "VPN: stop failed (tunnel probably already down)" << error.what();
    }
    co_return false;
}

QCoro::Task<VpnStage> WireGuardEngine::stage()
{
    co_return (co_await _queryStage()).value_or(stageFromQueryName(std::nullopt));
}

QCoro::Task<std::optional<VpnStage>> WireGuardEngine::_queryStage()
{
    try {
        const QJsonObject answer = co_await _client.call(QStringLiteral("stage"));
        const QJsonValue name = answer.value(QLatin1String("stage"));
        if (name.isString())
            co_return stageFromQueryName(name.toString(), ControllerLine::unwantedBlocking(answer));
        qCWarning(lcVpn) << "VPN: stage answer without a stage name";
    } catch (const TunnelControllerError& error) {
        qCWarning(lcVpn).noquote() << "VPN: stage query failed" << error.what();
        // The controller refusing this user is the system refusing the tunnel, as the
        // controller's own "denied" stage says.
        if (error.isDenied())
            co_return VpnStage::Denied;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> WireGuardEngine::lockdown()
{
    // A controller from before the lockdown answers without the field: it has none.
    const QJsonObject answer = co_await _client.call(QStringLiteral("stage"));
    co_return answer.value(QLatin1String("lockdown")).toBool(false);
}

QCoro::Task<bool> WireGuardEngine::setLockdown(bool enabled, bool allowLan)
{
    const QString op = QStringLiteral("setLockdown");
    const QJsonObject answer =
        co_await _client.call(op, {{QStringLiteral("enabled"), enabled}, {QStringLiteral("allowLan"), allowLan}});
    // The switch shows this answer, so one that does not say is no answer to show.
    const QJsonValue state = answer.value(QLatin1String("lockdown"));
    if (!state.isBool())
        throw TunnelControllerError(TunnelControllerError::Reason::Malformed, op, QStringLiteral("no lockdown state"));
    co_return state.toBool();
}

QCoro::Task<> WireGuardEngine::_resync()
{
    if (const std::optional<VpnStage> stage = co_await guarded(this, _queryStage()))
        Q_EMIT stageRead(*stage);
}
