#include "tunnel_controller.h"

#include "host_resolver.h"
#include "interface_name.h"
#include "kernel_device.h"
#include "leak_firewall.h"
#include "system_resolvers.h"
#include "tunnel_network.h"
#include "tunneld_logging.h"
#include "userspace_device.h"
#include "wg_quick_parser.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <net/if.h>

namespace {

// Keepalive interval used only to provoke the first handshake of a peer whose
// configuration has keepalive off; it is switched off again once the handshake is done.
constexpr int provokeKeepaliveSeconds = 25;

std::optional<quint64> readCounter(const QString& interfaceName, const char* counter)
{
    QFile file(QStringLiteral("/sys/class/net/%1/statistics/%2").arg(interfaceName, QLatin1String(counter)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const quint64 value = file.readAll().trimmed().toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool interfaceExists(const QString& name)
{
    return QFileInfo::exists(QStringLiteral("/sys/class/net/%1").arg(name));
}

} // namespace

TunnelController::TunnelController(TunnelOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _journalFile(_options.journalPath),
      _lockdownFile(_options.stateDirectory + QStringLiteral("/lockdown.json"))
{
    _health = TunnelHealth(_options.health);
    _healthTimer.setInterval(_options.healthInterval);
    connect(&_healthTimer, &QTimer::timeout, this, [this] { checkHealth(); });
    _settleTimer.setSingleShot(true);
    _settleTimer.setInterval(_options.settleTime);
    connect(&_settleTimer, &QTimer::timeout, this, [this] { refreshPath(); });
    _serviceRefresh.setInterval(_options.serviceRefresh);
    connect(&_serviceRefresh, &QTimer::timeout, this, [this] { refreshServices(); });
    _monitor.setInterval(_options.monitorInterval);
    connect(&_monitor, &QTimer::timeout, this, [this] {
        if (_stage == QLatin1String("connected") && !_tearingDown && !interfaceExists(_name)) {
            qCWarning(lcTunnel).noquote() << "Tunnel: interface" << _name << "disappeared";
            onDeviceLost();
        }
    });
}

TunnelController::~TunnelController() = default;

QString TunnelController::initialize(const QString& name)
{
    if (!isValidInterfaceName(name))
        return QStringLiteral("invalid tunnel name");
    if (name != _name && isTunnelActive())
        return QStringLiteral("a tunnel is running under another name");
    _name = name;
    return {};
}

bool TunnelController::isTunnelActive() const
{
    return _bringUpRunning || _tearingDown || _replacing || _device != nullptr;
}

void TunnelController::setStage(const QString& stage, const QString& error)
{
    if (stage == _stage && error.isEmpty())
        return;
    _stage = stage;
    if (error.isEmpty())
        qCInfo(lcTunnel).noquote() << "Tunnel: stage" << stage;
    else
        qCInfo(lcTunnel).noquote() << "Tunnel: stage" << stage << QStringLiteral("(%1)").arg(error);
    emit stageChanged(stage, error);
}

void TunnelController::setBlocking(bool blocking)
{
    if (blocking == _blocking)
        return;
    _blocking = blocking;
    // A name may move while the table lets its old address out.
    if (blocking && hasServiceNames())
        _serviceRefresh.start();
    else
        _serviceRefresh.stop();
    // Subscribers learn of it at once, with the stage it happened in.
    emit stageChanged(_stage, {});
}

void TunnelController::persistJournal()
{
    TunnelJournal journal = _journal;
    journal.blockingMark = 0;
    journal.blockingAllowLan = false;
    journal.blockingAddresses.clear();
    journal.blockingDns.clear();
    if (_blockingPolicy && _blockingPolicy->fwMark != 0) { // the lockdown's table has its own record
        if (journal.interfaceName.isEmpty())
            journal.interfaceName = _blockingPolicy->interfaceName;
        journal.blockingMark = _blockingPolicy->fwMark;
        journal.blockingAllowLan = _blockingPolicy->allowLan;
        journal.blockingAddresses = _blockingPolicy->tunnelAddresses;
        journal.blockingDns = _blockingPolicy->dnsServers;
    }
    if (journal.interfaceName.isEmpty())
        _journalFile.remove(); // nothing to undo and nothing to keep
    else
        _journalFile.save(journal);
}

QCoro::Task<QString> TunnelController::changeTable(TableChange change, std::optional<FirewallPolicy> policy)
{
    // nft runs as a child process: two transactions in flight could land in either order.
    while (_tableChanging)
        co_await qCoro(this, &TunnelController::tableChanged);
    _tableChanging = true;
    const auto before = _blockingPolicy;
    QString error;
    if (change == TableChange::Renew) {
        policy = _blocking ? _blockingPolicy : std::nullopt;
        if (!policy)
            change = TableChange::Lift; // nothing in place to renew
    }
    if (change == TableChange::Lift) {
        // Forgotten first: a crash before nft is done must not bring the table back.
        _blockingPolicy.reset();
        persistJournal();
        error = co_await LeakFirewall::remove();
        if (error.isEmpty()) {
            setBlocking(false);
        } else {
            _blockingPolicy = before;
            persistJournal();
        }
    } else {
        // Recorded first: a crash before nft is done leaves a promise the next run keeps.
        _blockingPolicy = policy;
        persistJournal();
        FirewallPolicy applied = *policy;
        applied.services = serviceAddresses();
        applied.lookupMark = serviceLookupMark;
        error = co_await LeakFirewall::apply(applied);
        if (error.isEmpty()) {
            setBlocking(true);
        } else {
            _blockingPolicy = _blocking ? before : std::nullopt;
            persistJournal();
        }
    }
    _tableChanging = false;
    emit tableChanged();
    co_return error;
}

QString TunnelController::start(const QByteArray& wgQuickConfig, bool allowLan)
{
    if (_name.isEmpty())
        return QStringLiteral("not initialized");
    const auto parsed = parseWgQuickConfig(wgQuickConfig);
    if (const auto* error = std::get_if<WgQuickParseError>(&parsed))
        return QStringLiteral("invalid configuration: ") + error->message;
    const auto& config = std::get<WgQuickConfig>(parsed);
    for (const auto& hook : config.ignoredHooks)
        qCWarning(lcTunnel).noquote() << "Tunnel:" << hook << "ignored: configuration hooks are never run";
    if (config.interface.saveConfig)
        qCInfo(lcTunnel) << "Tunnel: SaveConfig ignored: the configuration is never written back";

    const quint64 attempt = ++_attempt; // a start in progress ends at its next step
    setStage(QStringLiteral("connecting"));
    if (isTunnelActive()) {
        // Its lookups are of no use any more; nothing waits for their answers.
        if (_lookup)
            _lookup->abandon();
        if (_markedLookup)
            _markedLookup->abandon();
        _replacing = true;
        replace(config, allowLan, attempt);
        return {};
    }
    _bringUpRunning = true;
    bringUp(config, allowLan, attempt);
    return {};
}

QCoro::Task<> TunnelController::replace(WgQuickConfig config, bool allowLan, quint64 attempt)
{
    // The tunnel in place goes first, keeping its blocking: the new tunnel's table replaces
    // it in one transaction, so nothing leaves outside between the two tunnels.
    while (_bringUpRunning || _tearingDown) {
        if (_bringUpRunning)
            co_await qCoro(this, &TunnelController::bringUpEnded);
        else
            co_await qCoro(this, &TunnelController::teardownEnded);
    }
    _replacing = false;
    if (attempt != _attempt)
        co_return; // stopped or replaced again meanwhile
    qCInfo(lcTunnel) << "Tunnel: replacing the tunnel in place";
    if (_device || !_journal.interfaceName.isEmpty())
        co_await teardown(Blocking::Keep);
    if (attempt != _attempt)
        co_return;
    _bringUpRunning = true;
    setStage(QStringLiteral("connecting")); // the tunnel replaced may have ended in another stage
    co_await bringUp(std::move(config), allowLan, attempt);
}

QCoro::Task<std::optional<QHostAddress>> TunnelController::resolveEndpoint(QString host)
{
    // While a table kept from an earlier tunnel blocks (one replaced, or one that failed),
    // the system's resolvers are reached as that tunnel reached them: marked like its own
    // packets, which the table lets out. The lockdown's table has no tunnel's mark; it lets
    // the controller's own out.
    if (_blocking && _blockingPolicy) {
        const quint32 mark = _blockingPolicy->fwMark != 0 ? _blockingPolicy->fwMark : serviceLookupMark;
        _markedLookup = std::make_unique<MarkedHostLookup>(_systemResolvers, mark, _options.resolveTimeout);
        const auto address = co_await _markedLookup->resolve(host);
        _markedLookup.release()->deleteLater(); // its signal may still be on the stack
        co_return address;
    }
    _lookup = std::make_unique<HostLookup>();
    const auto address = co_await _lookup->resolve(host);
    _lookup.release()->deleteLater(); // its signal may still be on the stack
    co_return address;
}

QCoro::Task<> TunnelController::bringUp(WgQuickConfig config, bool allowLan, quint64 attempt)
{
    QString error;
    Outcome outcome = Outcome::Failed;
    try {
        outcome = co_await bringUpSteps(std::move(config), allowLan, attempt, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unexpected error");
    }
    _bringUpRunning = false;
    emit bringUpEnded();
    switch (outcome) {
    case Outcome::Connected:
        _tunnelIndex = int(::if_nametoindex(_name.toLocal8Bit().constData()));
        _monitor.start();
        _health.reset(std::chrono::steady_clock::now());
        _healthTimer.start();
        setStage(QStringLiteral("connected"));
        break;
    case Outcome::Cancelled: break; // the stop or the start that cancelled it owns the teardown
    case Outcome::NoHandshake:
        qCWarning(lcTunnel).noquote() << "Tunnel: no handshake within" << _options.handshakeTimeout.count() << "ms";
        co_await teardown(Blocking::Keep);
        setStage(QStringLiteral("noConnection"));
        break;
    case Outcome::Failed:
        qCWarning(lcTunnel).noquote() << "Tunnel: start failed:" << error;
        co_await teardown(Blocking::Keep);
        setStage(QStringLiteral("disconnected"), error);
        break;
    }
}

QCoro::Task<QString> TunnelController::createDevice()
{
    using Backend = TunnelOptions::Backend;
    if (_options.backend != Backend::Userspace) {
        auto kernel = std::make_unique<KernelDevice>(_name);
        const QString error = co_await kernel->create();
        if (error.isEmpty()) {
            _device = std::move(kernel);
            co_return QString();
        }
        if (_options.backend == Backend::Kernel)
            co_return error;
        qCInfo(lcTunnel) << "Tunnel: kernel WireGuard unavailable, using wireguard-go";
    }
    auto userspace = std::make_unique<UserspaceDevice>(_name, _options.wireguardGo, _options.deviceStartTimeout);
    const QString error = co_await userspace->create();
    _device = std::move(userspace); // kept even on error so teardown stops the process
    co_return error;
}

// One step of the bring-up: its error ends it, and so does another start or a stop that
// came meanwhile.
#define TUNNEL_STEP(expression)                                                                                        \
    do {                                                                                                               \
        *error = co_await (expression);                                                                                \
        if (attempt != _attempt)                                                                                       \
            co_return Outcome::Cancelled;                                                                              \
        if (!error->isEmpty())                                                                                         \
            co_return Outcome::Failed;                                                                                 \
    } while (false)

QCoro::Task<TunnelController::Outcome> TunnelController::bringUpSteps(WgQuickConfig config, bool allowLan,
                                                                      quint64 attempt, QString* error)
{
    const QString name = _name;
    if (interfaceExists(name)) {
        *error = QStringLiteral("an interface named %1 already exists").arg(name);
        co_return Outcome::Failed;
    }
    DeviceSettings settings{*config.interface.privateKey, config.interface.listenPort, 0, {}};
    QList<QHostAddress> endpoints;
    if (const auto ended = co_await resolvePeers(config, attempt, &settings, &endpoints, error))
        co_return *ended;

    const quint32 policyTable = co_await TunnelNetwork::choosePolicyTable(config);
    if (attempt != _attempt)
        co_return Outcome::Cancelled;
    settings.fwMark = config.interface.fwMark.value_or(0) != 0 ? *config.interface.fwMark : policyTable;

    _journal = TunnelJournal{};
    _journal.interfaceName = name;
    persistJournal(); // a kept table stays recorded

    if (const auto ended = co_await blockOutside(name, config, settings.fwMark, policyTable, allowLan, attempt, error))
        co_return *ended;
    if (const auto ended = co_await setUpDevice(name, config, settings, policyTable, endpoints, attempt, error))
        co_return *ended;
    co_return co_await awaitHandshake(config, attempt, error);
}

QCoro::Task<std::optional<TunnelController::Outcome>>
TunnelController::resolvePeers(const WgQuickConfig& config, quint64 attempt, DeviceSettings* settings,
                               QList<QHostAddress>* endpoints, QString* error)
{
    // Endpoints are resolved before anything changes: once the routes point into the
    // tunnel, a name lookup would have to cross it. The system's resolvers are recorded now
    // too, before the tunnel's replace them, for looking the names up again while connected.
    _endpointNames.clear();
    _unresolvable.clear();
    recordSystemResolvers();
    for (const auto& peer : config.peers) {
        DevicePeer devicePeer{peer.publicKey, peer.presharedKey, peer.allowedIps, std::nullopt, 0, 0};
        if (peer.endpoint) {
            devicePeer.endpointPort = peer.endpoint->port;
            devicePeer.endpointAddress = peer.endpoint->literal;
            if (!devicePeer.endpointAddress) {
                _endpointNames << std::pair{peer.publicKey, peer.endpoint->host};
                devicePeer.endpointAddress = co_await resolveEndpoint(peer.endpoint->host);
                if (attempt != _attempt)
                    co_return Outcome::Cancelled;
                if (!devicePeer.endpointAddress) {
                    *error = QStringLiteral("cannot resolve the endpoint %1").arg(peer.endpoint->host);
                    co_return Outcome::Failed;
                }
            }
            *endpoints << *devicePeer.endpointAddress;
        }
        settings->peers << devicePeer;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelController::Outcome>>
TunnelController::blockOutside(const QString& name, const WgQuickConfig& config, quint32 fwMark, quint32 policyTable,
                               bool allowLan, quint64 attempt, QString* error)
{
    // The blocking goes on before the first change and stays through every later stage;
    // a tunnel that routes only some networks sends the rest outside by its own choice.
    // The table is replaced in one transaction, so a failed change leaves the one before in
    // place. A change that succeeded counts even when a stop cancelled this start meanwhile:
    // the stop then lifts what is in place.
    if (policyTable == 0 && _lockdown.enabled) {
        *error = QStringLiteral("lockdown lets only tunnels run that carry all traffic");
        co_return Outcome::Failed;
    }
    const bool full = policyTable != 0;
    if (!full && !_blocking)
        co_return std::nullopt;
    if (full) {
        *error = co_await changeTable(
            TableChange::Put,
            FirewallPolicy{name, fwMark, config.interface.addresses, config.interface.dnsServers, allowLan, {}, 0});
        if (error->isEmpty())
            refreshServices(); // in the background: the table lets the names' last addresses out meanwhile
    } else {
        *error = co_await changeTable(TableChange::Lift);
    }
    if (attempt != _attempt)
        co_return Outcome::Cancelled;
    if (!error->isEmpty())
        co_return Outcome::Failed;
    co_return std::nullopt;
}

QCoro::Task<std::optional<TunnelController::Outcome>>
TunnelController::setUpDevice(const QString& name, const WgQuickConfig& config, const DeviceSettings& settings,
                              quint32 policyTable, const QList<QHostAddress>& endpoints, quint64 attempt,
                              QString* error)
{
    TUNNEL_STEP(createDevice());
    _journal.backend = _device->backendName();
    persistJournal();
    _deviceLost = false;
    connect(_device.get(), &WireGuardDevice::died, this, [this] {
        _deviceLost = true;
        onDeviceLost();
    });
    qCInfo(lcTunnel).noquote() << "Tunnel: interface" << name << "created with the" << _device->backendName()
                               << "backend";

    _settings = settings;
    _probe.setTargets(tunnelProbeTargets(config));
    _keepalive.clear();
    for (const auto& peer : std::as_const(config.peers)) {
        if (peer.endpoint)
            _keepalive << std::pair{peer.publicKey, peer.persistentKeepalive};
    }
    TUNNEL_STEP(_device->configure(settings));
    TUNNEL_STEP(TunnelNetwork::addAddresses(name, config.interface.addresses));
    TUNNEL_STEP(TunnelNetwork::setMtuAndUp(name, config.interface.mtu, endpoints));
    const auto persist = [this] { persistJournal(); };
    TUNNEL_STEP(TunnelNetwork::applyDns(name, config.interface, &_journal, persist));
    TUNNEL_STEP(TunnelNetwork::addRoutes(name, config, policyTable, &_journal, persist));
    co_return std::nullopt;
}

QCoro::Task<TunnelController::Outcome> TunnelController::awaitHandshake(const WgQuickConfig& config, quint64 attempt,
                                                                        QString* error)
{
    // WireGuard handshakes only when it has something to send: switching keepalive on
    // sends one at once.
    for (const auto& peer : std::as_const(config.peers)) {
        if (!peer.endpoint)
            continue;
        const int seconds = peer.persistentKeepalive > 0 ? peer.persistentKeepalive : provokeKeepaliveSeconds;
        TUNNEL_STEP(_device->setKeepalive(peer.publicKey, seconds));
    }

    const auto deadline = std::chrono::steady_clock::now() + _options.handshakeTimeout;
    while (true) {
        const auto status = co_await _device->status();
        if (attempt != _attempt)
            co_return Outcome::Cancelled;
        if (_deviceLost) {
            *error = QStringLiteral("the WireGuard device went away");
            co_return Outcome::Failed;
        }
        if (status && status->latestHandshakeSec > 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            co_return Outcome::NoHandshake;
        co_await QCoro::sleepFor(_options.pollInterval);
        if (attempt != _attempt)
            co_return Outcome::Cancelled;
    }
    qCInfo(lcTunnel) << "Tunnel: handshake completed";

    for (const auto& peer : std::as_const(config.peers)) {
        if (peer.endpoint && peer.persistentKeepalive == 0)
            TUNNEL_STEP(_device->setKeepalive(peer.publicKey, 0));
    }
    co_return Outcome::Connected;
}
#undef TUNNEL_STEP

QCoro::Task<> TunnelController::teardown(Blocking blocking)
{
    _tearingDown = true;
    if (_markedLookup)
        _markedLookup->abandon(); // its late answer is not waited for
    _monitor.stop();
    _healthTimer.stop();
    _settleTimer.stop();
    if (_device) {
        co_await _device->destroy();
        _device.release()->deleteLater();
    }
    if (!_journal.interfaceName.isEmpty()) {
        co_await TunnelNetwork::undo(_journal);
        _journal = TunnelJournal{};
    }
    if (blocking == Blocking::Lockdown) {
        // In one transaction, never through a moment without a table.
        if (const QString error = co_await changeTable(TableChange::Put, lockdownPolicy()); !error.isEmpty())
            qCWarning(lcTunnel).noquote() << "Tunnel:" << error;
        else
            refreshServices();
    } else if (blocking == Blocking::Lift && _blocking) {
        if (const QString error = co_await changeTable(TableChange::Lift); !error.isEmpty())
            qCWarning(lcTunnel).noquote() << "Tunnel:" << error;
    }
    persistJournal(); // what is left: the kept table's policy, or nothing
    _tearingDown = false;
    emit teardownEnded();
}

QCoro::Task<> TunnelController::onDeviceLost()
{
    if (_tearingDown || _bringUpRunning || !_device)
        co_return; // a start in progress sees the loss itself
    co_await teardown(Blocking::Keep);
    setStage(QStringLiteral("disconnected"), QStringLiteral("the tunnel went down"));
}

void TunnelController::recordSystemResolvers()
{
    QList<DnsServer> servers;
    for (const QHostAddress& address : readSystemResolvers())
        servers << DnsServer{address};
    QStringList names;
    for (const auto& server : std::as_const(servers))
        names << server.address.toString();
    QStringList before;
    for (const auto& server : std::as_const(_systemResolvers))
        before << server.address.toString();
    const bool first = !_resolversRecorded;
    _resolversRecorded = true;
    _systemResolvers = servers;
    if (names == before && !first)
        return; // said already
    if (names.isEmpty())
        qCWarning(lcTunnel)
            << "Tunnel: no resolver found in resolv.conf; names will not be looked up outside the tunnel";
    else
        qCInfo(lcTunnel).noquote()
            << "Tunnel: endpoint and service names are looked up again, outside the tunnel, through"
            << names.join(QStringLiteral(", "));
}

QCoro::Task<> TunnelController::lookUpEndpointsAgain()
{
    // One at a time: a reconnect and a refresh after a network change may overlap.
    if (_markedLookup || !_settings || _endpointNames.isEmpty())
        co_return;
    const quint64 attempt = _attempt;
    const auto names = _endpointNames;
    for (const auto& [peerKey, host] : names) {
        const WgKey peer = peerKey; // clang 14 cannot capture a structured binding
        // Marked like the tunnel's own packets: the main table routes the questions, and
        // the leak protection lets them pass, whatever state the tunnel is in.
        _markedLookup =
            std::make_unique<MarkedHostLookup>(_systemResolvers, _settings->fwMark, _options.resolveTimeout);
        const auto address = co_await _markedLookup->resolve(host);
        const QString error = _markedLookup->error();
        _markedLookup.release()->deleteLater(); // its signal may still be on the stack
        if (attempt != _attempt || !isUp() || !_settings)
            co_return; // stopped or taken down meanwhile
        const auto devicePeer = std::find_if(_settings->peers.begin(), _settings->peers.end(),
                                             [&](const DevicePeer& candidate) { return candidate.publicKey == peer; });
        if (devicePeer == _settings->peers.end() || !devicePeer->endpointAddress)
            continue;
        const QString current = devicePeer->endpointAddress->toString();
        if (!address) {
            if (!_unresolvable.contains(host)) {
                qCWarning(lcTunnel).noquote() << "Tunnel: cannot look up the endpoint" << host
                                              << QStringLiteral("again (%1); keeping").arg(error) << current;
                _unresolvable << host;
            }
            continue;
        }
        if (_unresolvable.removeAll(host) > 0)
            qCInfo(lcTunnel).noquote() << "Tunnel: the endpoint" << host << "resolves again";
        if (*address == *devicePeer->endpointAddress)
            continue;
        qCInfo(lcTunnel).noquote() << "Tunnel: the endpoint" << host << "moved from" << current << "to"
                                   << address->toString();
        devicePeer->endpointAddress = *address;
    }
}

QCoro::Task<> TunnelController::provokeHandshakes(bool reconfigure)
{
    if (!_device)
        co_return;
    // Setting the peers again forgets their sessions and re-sets the endpoint; keepalive
    // sends at once, and a handshake with it.
    if (reconfigure && _settings) {
        if (const QString error = co_await _device->configure(*_settings); !error.isEmpty())
            qCWarning(lcTunnel).noquote() << "Tunnel:" << error;
    }
    for (const auto& [peer, seconds] : std::as_const(_keepalive)) {
        if (!_device)
            co_return;
        co_await _device->setKeepalive(peer, reconfigure ? provokeKeepaliveSeconds : seconds);
    }
}

bool TunnelController::isUp() const
{
    const bool up = _stage == QLatin1String("connected") || _stage == QLatin1String("reconnect");
    return up && _device && !_tearingDown && !_bringUpRunning;
}

void TunnelController::onResumed()
{
    if (!isUp())
        return;
    qCInfo(lcTunnel).noquote() << "Tunnel: resumed from sleep; the peers are set again in"
                               << _options.settleTime.count() << "ms";
    refreshAfterSettling();
    _settleTimer.start(); // counted from the resume, whatever was pending
}

void TunnelController::onNetworkChanged(int interfaceIndex)
{
    // A network that came up (at boot, under lockdown) may be the first to answer for them.
    if (_blocking && !isUp())
        refreshServices();
    if (!isUp())
        return;
    // The tunnel's own link and routes change with it and say nothing about its path.
    if (interfaceIndex != 0 && interfaceIndex == _tunnelIndex)
        return;
    if (!_settleTimer.isActive())
        qCInfo(lcTunnel).noquote() << "Tunnel: the network changed; the peers are set again in"
                                   << _options.settleTime.count() << "ms";
    refreshAfterSettling();
}

void TunnelController::refreshAfterSettling()
{
    // Samples taken meanwhile would judge a path that is being replaced, and after a sleep a
    // handshake that only looks old (the monotonic clock stood still, the wall clock did not).
    _healthTimer.stop();
    if (!_settleTimer.isActive())
        _settleTimer.start();
}

QCoro::Task<> TunnelController::refreshPath()
{
    if (!isUp())
        co_return;
    // The network may have moved the endpoint's name elsewhere too.
    co_await lookUpEndpointsAgain();
    if (!isUp())
        co_return;
    qCInfo(lcTunnel) << "Tunnel: setting the peers again for a fresh handshake";
    _health.restart(std::chrono::steady_clock::now(), QDateTime::currentSecsSinceEpoch());
    co_await provokeHandshakes(true);
    if (isUp() && !_settleTimer.isActive())
        _healthTimer.start();
}

QCoro::Task<> TunnelController::checkHealth()
{
    if (_checkingHealth || !isUp())
        co_return;
    _checkingHealth = true;
    const auto status = co_await _device->status();
    // The interface's counters, not the peer's: they count only what the tunnel carried.
    // The peer's own handshake initiations reach us even when our answers are lost, and
    // would pass for a working path.
    const auto carried = stats();
    if (!status || !carried || _tearingDown || !_device) {
        _checkingHealth = false;
        co_return;
    }
    const auto verdict = _health.observe(HealthSample{carried->first, carried->second, status->latestHandshakeSec},
                                         std::chrono::steady_clock::now(), QDateTime::currentSecsSinceEpoch());
    switch (verdict) {
    case TunnelHealth::Verdict::Healthy: break;
    case TunnelHealth::Verdict::Probe:
        if (_probe.send() > 0)
            qCInfo(lcTunnel) << "Tunnel: sending with nothing received; probing through the tunnel";
        break;
    case TunnelHealth::Verdict::Reconnect:
        if (_stage != QLatin1String("reconnect")) {
            qCWarning(lcTunnel) << "Tunnel: nothing received while sending; reconnecting";
            setStage(QStringLiteral("reconnect"));
        }
        // Once per retry: the exit may have moved to another address under the same name.
        co_await lookUpEndpointsAgain();
        if (isUp())
            co_await provokeHandshakes(true);
        break;
    case TunnelHealth::Verdict::Recovered:
        if (_stage == QLatin1String("reconnect"))
            qCInfo(lcTunnel) << "Tunnel: traffic flows again (" << status->rxBytes << "bytes received,"
                             << status->txBytes << "sent)";
        else
            qCInfo(lcTunnel) << "Tunnel: a fresh handshake completed";
        co_await provokeHandshakes(false);
        setStage(QStringLiteral("connected"));
        break;
    case TunnelHealth::Verdict::Slept:
        qCInfo(lcTunnel) << "Tunnel: the wall clock ran ahead while the tunnel was up; the system slept";
        onResumed();
        break;
    case TunnelHealth::Verdict::GiveUp:
        qCWarning(lcTunnel) << "Tunnel: reconnecting failed; the tunnel is taken down and traffic stays blocked";
        _checkingHealth = false;
        co_await teardown(Blocking::Keep);
        setStage(QStringLiteral("noConnection"));
        co_return;
    }
    _checkingHealth = false;
}

QCoro::Task<QString> TunnelController::stop(StopFor reason)
{
    // A teardown under way may be one that keeps the blocking (the tunnel failed, gave up or
    // lost its device): the stop waits for it, then lifts what it kept. The signal arrives
    // queued, after the stage that teardown ends in.
    const bool waited = _tearingDown;
    while (_tearingDown)
        co_await qCoro(this, &TunnelController::teardownEnded);
    // The controller ending lifts the lockdown's table too: a shutdown or a removal of the
    // package must not leave the machine cut off with no one to lift it. The next start puts
    // it back before it answers anything.
    const bool lockdown = _lockdown.enabled && reason == StopFor::Client;
    const bool nothingToUndo = !_blocking || (lockdown && isLockdownTable());
    if (!isTunnelActive() && nothingToUndo)
        co_return waited ? QString() : QStringLiteral("no tunnel is up");
    ++_attempt; // cancels a start in progress at its next step
    // The lookup's late answer is not waited for.
    if (_lookup)
        _lookup->abandon();
    if (_markedLookup)
        _markedLookup->abandon();
    setStage(QStringLiteral("disconnecting"));
    _tearingDown = true; // no other teardown may begin while the start winds down
    if (_bringUpRunning)
        co_await qCoro(this, &TunnelController::bringUpEnded);
    co_await teardown(lockdown ? Blocking::Lockdown : Blocking::Lift);
    setStage(QStringLiteral("disconnected"));
    if (lockdown)
        co_return _blocking&& isLockdownTable() ? QString()
                                                : QStringLiteral("the lockdown's blocking could not be put in place");
    co_return _blocking ? QStringLiteral("the blocking could not be lifted") : QString();
}

std::optional<std::pair<quint64, quint64>> TunnelController::stats() const
{
    if (!_device || _name.isEmpty())
        return std::nullopt;
    const auto rx = readCounter(_name, "rx_bytes");
    const auto tx = readCounter(_name, "tx_bytes");
    if (!rx || !tx)
        return std::nullopt;
    return std::pair{*rx, *tx};
}

QList<AllowedService> TunnelController::serviceAddresses() const
{
    QList<AllowedService> services;
    for (const Endpoint& service : _options.allowedServices) {
        const QList<QHostAddress> addresses =
            service.literal ? QList{*service.literal} : _serviceNames.value(service.host);
        for (const QHostAddress& address : addresses) {
            const AllowedService allowed{address, service.port};
            if (!services.contains(allowed))
                services << allowed;
        }
    }
    return services;
}

bool TunnelController::hasServiceNames() const
{
    return std::any_of(_options.allowedServices.begin(), _options.allowedServices.end(),
                       [](const Endpoint& service) { return !service.literal; });
}

quint32 TunnelController::lookupMark() const
{
    // Once a full tunnel's policy rules are in place, only its own mark keeps a packet out of
    // it; before, the controller's own mark takes the main table, and either is let out.
    if (_settings && !_journal.policyRules.isEmpty())
        return _settings->fwMark;
    return serviceLookupMark;
}

QCoro::Task<> TunnelController::refreshServices()
{
    if (!hasServiceNames())
        co_return;
    if (_refreshingServices) {
        _refreshServicesAgain = true; // the table changed meanwhile: once more when this one ends
        co_return;
    }
    _refreshingServices = true;
    do {
        _refreshServicesAgain = false;
        // With no tunnel's resolvers applied, resolv.conf names the system's own again.
        if (_journal.dnsManager.isEmpty())
            recordSystemResolvers();
        const QList<AllowedService> before = serviceAddresses();
        for (const Endpoint& service : std::as_const(_options.allowedServices)) {
            if (service.literal)
                continue;
            const QString host = service.host;
            auto* lookup = new MarkedHostLookup(_systemResolvers, lookupMark(), _options.resolveTimeout, this);
            QList<QHostAddress> addresses = co_await lookup->resolveAll(host);
            const QString error = lookup->error();
            lookup->deleteLater(); // its signal may still be on the stack
            addresses.removeIf([](const QHostAddress& address) { return !isServiceAddress(address); });
            std::sort(addresses.begin(), addresses.end(),
                      [](const QHostAddress& a, const QHostAddress& b) { return a.toString() < b.toString(); });
            if (addresses.isEmpty()) {
                // The addresses it had stay let out: a failed lookup says nothing of a move.
                if (!_unresolvableServices.contains(host)) {
                    qCWarning(lcTunnel).noquote()
                        << "Tunnel: cannot look up the allowed service" << host
                        << QStringLiteral("(%1)").arg(error.isEmpty() ? QStringLiteral("no usable address") : error);
                    _unresolvableServices << host;
                }
                continue;
            }
            _unresolvableServices.removeAll(host);
            if (addresses == _serviceNames.value(host))
                continue;
            QStringList texts;
            for (const QHostAddress& address : std::as_const(addresses))
                texts << address.toString();
            qCInfo(lcTunnel).noquote() << "Tunnel: the allowed service" << host << "is at"
                                       << texts.join(QStringLiteral(", "));
            _serviceNames.insert(host, addresses);
        }
        if (serviceAddresses() != before && _blocking) {
            if (const QString error = co_await changeTable(TableChange::Renew); !error.isEmpty())
                qCWarning(lcTunnel).noquote() << "Tunnel:" << error;
        }
    } while (_refreshServicesAgain);
    _refreshingServices = false;
}

QCoro::Task<> TunnelController::cleanUpLeftovers()
{
    // A crashed (or handed-over) run leaves its blocking in place (fail closed). When its
    // journal says a tunnel was wanted, the blocking stays until the client stops or starts a
    // tunnel, and a table that is no longer there (the ruleset flushed, or the run ended
    // between recording it and loading it) is put back; anything else the run left is undone.
    QString problem;
    _lockdown = _lockdownFile.load(&problem);
    if (!problem.isEmpty())
        qCCritical(lcTunnel).noquote() << "Tunnel: lockdown is on, without the LAN, as its record cannot be trusted:"
                                       << problem;
    const bool found = _journalFile.exists();
    const auto journal = found ? _journalFile.load() : std::nullopt;
    if (found && !journal) {
        qCWarning(lcTunnel).noquote() << "Tunnel: unreadable journal of an earlier run, removed:"
                                      << _journalFile.path();
        _journalFile.remove();
    }
    if (journal)
        _journal = *journal; // written again with each change, still listing what is left to undo
    if (journal && journal->blockingMark != 0) {
        const bool inPlace = co_await LeakFirewall::isInPlace();
        _name = journal->interfaceName;
        const FirewallPolicy policy{journal->interfaceName,
                                    journal->blockingMark,
                                    journal->blockingAddresses,
                                    journal->blockingDns,
                                    journal->blockingAllowLan,
                                    {},
                                    0};
        if (const QString error = co_await changeTable(TableChange::Put, policy); !error.isEmpty()) {
            qCCritical(lcTunnel).noquote()
                << "Tunnel: an earlier run's tunnel was wanted, but traffic outside it cannot be"
                << "blocked:" << error;
        } else {
            qCWarning(lcTunnel).noquote() << "Tunnel: an earlier run's tunnel was wanted;"
                                          << (inPlace ? "its blocking stays" : "its blocking was gone and is put back,")
                                          << "until the client stops or starts a tunnel";
            _stage = QStringLiteral("noConnection");
        }
    } else if (_lockdown.enabled) {
        // In place of whatever table the earlier run left, in one transaction.
        if (const QString error = co_await changeTable(TableChange::Put, lockdownPolicy()); !error.isEmpty())
            qCCritical(lcTunnel).noquote() << "Tunnel: lockdown is on, but traffic cannot be blocked:" << error;
        else
            qCInfo(lcTunnel) << "Tunnel: lockdown is on; traffic outside a tunnel is blocked";
    } else if (const QString error = co_await changeTable(TableChange::Lift); !error.isEmpty()) {
        qCWarning(lcTunnel).noquote() << "Tunnel:" << error;
    }
    if (journal) {
        qCWarning(lcTunnel).noquote() << "Tunnel: cleaning up after an earlier run (interface" << journal->interfaceName
                                      << ")";
        if (interfaceExists(journal->interfaceName)) {
            KernelDevice device(journal->interfaceName); // `ip link del` serves either backend
            co_await device.destroy();
        }
        if (journal->backend == QLatin1String("userspace"))
            UserspaceDevice::removeStaleControlSocket(journal->interfaceName);
        co_await TunnelNetwork::undo(*journal);
        _journal = TunnelJournal{};
        persistJournal();
    }
    // The earlier run's resolvers are undone: resolv.conf names the system's own.
    recordSystemResolvers();
    refreshServices();
}

FirewallPolicy TunnelController::lockdownPolicy() const
{
    // No tunnel, so no mark, address (nor IPv6) or resolver of one; the device name only
    // lets the next tunnel's traffic out until its own table takes over.
    return FirewallPolicy{_name.isEmpty() ? QStringLiteral("tessaro") : _name, 0, {}, {}, _lockdown.allowLan, {}, 0};
}

bool TunnelController::isLockdownTable() const
{
    return _blocking && _blockingPolicy && _blockingPolicy->fwMark == 0;
}

QCoro::Task<QString> TunnelController::setLockdown(bool enabled, bool allowLan)
{
    const LockdownState state{enabled, enabled && allowLan};
    // Recorded first: from here on a restart of the controller honours it.
    if (const QString error = _lockdownFile.save(state); !error.isEmpty())
        co_return error;
    const bool changed = state != _lockdown;
    _lockdown = state;
    qCInfo(lcTunnel).noquote() << "Tunnel: lockdown" << (enabled ? (state.allowLan ? "on, LAN allowed" : "on") : "off");
    // A tunnel up or on its way, or the table kept for one, stays as it is: the lockdown's
    // table follows when the client stops it. A tunnel that routes only some networks runs on
    // unblocked until then too.
    QString error;
    if (!isTunnelActive() && (!_blocking || isLockdownTable())) {
        if (enabled) {
            error = co_await changeTable(TableChange::Put, lockdownPolicy());
            if (error.isEmpty())
                refreshServices();
        } else if (_blocking) {
            error = co_await changeTable(TableChange::Lift);
        }
    }
    if (changed)
        emit stageChanged(_stage, {}); // told with the stage it happened in
    co_return error;
}

QCoro::Task<> TunnelController::handOver()
{
    // As stop does, without lifting the blocking: the table stays through the new run's start.
    while (_tearingDown)
        co_await qCoro(this, &TunnelController::teardownEnded);
    if (isTunnelActive()) {
        ++_attempt;
        if (_lookup)
            _lookup->abandon();
        if (_markedLookup)
            _markedLookup->abandon();
        _tearingDown = true;
        if (_bringUpRunning)
            co_await qCoro(this, &TunnelController::bringUpEnded);
        co_await teardown(Blocking::Keep);
    }
    while (_tableChanging)
        co_await qCoro(this, &TunnelController::tableChanged);
    persistJournal();
}
