/*
 * Gives a tunnel interface its addresses, MTU, routes and DNS by running ip, resolvconf and
 * resolvectl, and takes back what was changed outside the interface. Steps that can fail return an
 * error text, empty on success, and stop at the first failure without cleaning up. Routing by
 * policy and DNS note their changes in the journal and call persist(), so undo() can reverse a
 * bring-up that stopped halfway. choosePolicyTable() supplies the number addRoutes() uses both as
 * routing table and as packet mark. The interface has to exist first, then get its addresses, be
 * set up, and only then receive routes.
 */
#include "tunnel_network.h"

#include "process_runner.h"
#include "tunneld_logging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace TunnelNetwork {
namespace {

constexpr quint32 firstAutoTable = 51820;
const QString srcValidMarkPath = QStringLiteral("/proc/sys/net/ipv4/conf/all/src_valid_mark");

QString familyFlag(bool ipv6)
{
    return ipv6 ? QStringLiteral("-6") : QStringLiteral("-4");
}

// The arguments are taken by value so that they live in the coroutine while the process runs.
QCoro::Task<ProcessResult> ip(QStringList arguments)
{
    co_return co_await runProcess(QStringLiteral("ip"), std::move(arguments));
}

QString failed(const QString& what, const ProcessResult& result)
{
    return QStringLiteral("%1 failed (%2)").arg(what, result.describe());
}

// Collects the networks of all peers in the order they first appear. One listed by two peers is
// kept once, so only one route is added for it.
QList<IpNetwork> allowedNetworks(const WgQuickConfig& config)
{
    QList<IpNetwork> networks;
    for (const auto& peer : config.peers) {
        for (const auto& network : peer.allowedIps) {
            if (!networks.contains(network))
                networks << network;
        }
    }
    return networks;
}

// A family whose whole space the peers' networks cover is routed as a default route,
// whether it is written 0.0.0.0/0 or as pieces such as the two /1 halves: through the
// policy table, so the tunnel's own marked packets still leave by the main table.
bool routesAllOf(const WgQuickConfig& config, bool ipv6)
{
    return config.interface.table.kind == RouteTable::Kind::Auto && coversAddressSpace(allowedNetworks(config), ipv6);
}

// Anything but a plain 0 or 1 counts as unknown. addDefaultRoute() then leaves the setting alone,
// because undo would have no value to restore.
std::optional<int> readSrcValidMark()
{
    QFile file(srcValidMarkPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray value = file.readAll().trimmed();
    if (value == "0" || value == "1")
        return value.toInt();
    return std::nullopt;
}

bool writeSrcValidMark(int value)
{
    QFile file(srcValidMarkPath);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(value)) > 0;
}

// Returns 0 when the MTU cannot be found, and setMtuAndUp() falls back to a default if that holds
// for every endpoint.
QCoro::Task<int> deviceMtu(QString address)
{
    // `ip -j route get` names the device (and any route MTU) the endpoint is reached by.
    const auto result = co_await ip({QStringLiteral("-j"), QStringLiteral("route"), QStringLiteral("get"), address});
    if (!result.succeeded())
        co_return 0;
    const QJsonArray routes = QJsonDocument::fromJson(result.out).array();
    if (routes.isEmpty())
        co_return 0;
    const QJsonObject route = routes.first().toObject();
    // An MTU set on the route itself wins over the device's, since it is the tighter statement
    // about this path.
    for (const auto& metric : route.value(QStringLiteral("metrics")).toArray()) {
        const int mtu = metric.toObject().value(QStringLiteral("mtu")).toInt();
        if (mtu > 0)
            co_return mtu;
    }
    const QString device = route.value(QStringLiteral("dev")).toString();
    // The name becomes part of a path under /sys, so one that could lead out of its directory is
    // refused.
    if (device.isEmpty() || device.contains(QLatin1Char('/')) || device.startsWith(QLatin1Char('.')))
        co_return 0;
    QFile file(QStringLiteral("/sys/class/net/%1/mtu").arg(device));
    if (!file.open(QIODevice::ReadOnly))
        co_return 0;
    co_return file.readAll().trimmed().toInt();
}

// Priorities just below the first rule after the local table's, as the kernel would pick
// them itself; explicit so that undo can name exactly the rules that were added.
QCoro::Task<std::optional<quint32>> freePriorityBelowRules(bool ipv6)
{
    const auto result =
        co_await ip({familyFlag(ipv6), QStringLiteral("-j"), QStringLiteral("rule"), QStringLiteral("show")});
    if (!result.succeeded())
        co_return std::nullopt;
    quint32 lowest = 32766;
    for (const auto& rule : QJsonDocument::fromJson(result.out).array()) {
        const int priority = rule.toObject().value(QStringLiteral("priority")).toInt(-1);
        if (priority > 0 && quint32(priority) < lowest)
            lowest = quint32(priority);
    }
    // Two priorities are needed below this one, and neither may be 0, where the local table's rule
    // sits. A lowest of 3 still leaves 2 and 1.
    if (lowest < 3)
        co_return std::nullopt;
    co_return lowest;
}

// Adding and deleting share this selector, so undo names a rule exactly as it was added. The same
// number is both mark and table, as in "not fwmark 51820 table 51820".
QStringList ruleSelector(const PolicyRule& rule, const QString& tableText)
{
    QStringList arguments{QStringLiteral("priority"), QString::number(rule.priority)};
    if (rule.suppress)
        arguments << QStringLiteral("table") << QStringLiteral("main") << QStringLiteral("suppress_prefixlength")
                  << QStringLiteral("0");
    else
        arguments << QStringLiteral("not") << QStringLiteral("fwmark") << tableText << QStringLiteral("table")
                  << tableText;
    return arguments;
}

// Routes one whole address family through the policy table. The route's family, the table and the
// old src_valid_mark are persisted before anything changes; each rule is persisted after it was
// added. The journal is used across suspensions and has to outlive the coroutine.
QCoro::Task<QString> addDefaultRoute(QString interfaceName, bool ipv6, quint32 table, TunnelJournal* journal,
                                     std::function<void()> persist)
{
    const QString family = familyFlag(ipv6);
    const QString tableText = QString::number(table);
    journal->policyTable = table;
    if (!journal->policyRuleFamilies.contains(ipv6 ? 6 : 4))
        journal->policyRuleFamilies << (ipv6 ? 6 : 4);
    // Read only once per journal: a later reading could return the 1 written below, and undo would
    // then lose the original 0.
    if (!ipv6 && !journal->srcValidMarkBefore) {
        journal->srcValidMarkBefore = readSrcValidMark();
    }
    persist();

    auto result = co_await ip({family, QStringLiteral("route"), QStringLiteral("add"),
                               ipv6 ? QStringLiteral("::/0") : QStringLiteral("0.0.0.0/0"), QStringLiteral("dev"),
                               interfaceName, QStringLiteral("table"), tableText});
    if (!result.succeeded())
        co_return failed(QStringLiteral("adding the default route"), result);
    const auto lowest = co_await freePriorityBelowRules(ipv6);
    if (!lowest)
        co_return QStringLiteral("no free policy rule priority");
    // Everything not carrying the tunnel's own mark goes to its table; the main table keeps
    // every route except its default one (suppress_prefixlength 0, looked at first), so local
    // networks stay reachable and the encrypted packets (marked) still leave the normal way.
    const int familyNumber = ipv6 ? 6 : 4;
    // Rules are tried in ascending priority, so the suppress rule, added second with the lower
    // number, is looked at first. With a lowest of 32766 the fwmark rule gets 32765 and the
    // suppress rule 32764.
    for (const PolicyRule rule :
         {PolicyRule{familyNumber, *lowest - 1, false}, PolicyRule{familyNumber, *lowest - 2, true}}) {
        QStringList arguments{family, QStringLiteral("rule"), QStringLiteral("add")};
        result = co_await ip(arguments + ruleSelector(rule, tableText));
        if (!result.succeeded())
            co_return failed(rule.suppress ? QStringLiteral("adding the suppress_prefixlength rule")
                                           : QStringLiteral("adding the fwmark rule"),
                             result);
        // Recorded only once it exists: a rule that could not be added may be someone else's.
        journal->policyRules << rule;
        persist();
    }
    // With this setting on, the kernel's reverse path check takes the mark into account when it
    // looks up a source address; otherwise strict filtering can drop replies to the tunnel's
    // marked packets. An unknown old value counts as 1 and is left alone, and a failed write only
    // logs a warning.
    if (!ipv6 && journal->srcValidMarkBefore.value_or(1) == 0 && !writeSrcValidMark(1))
        qCWarning(lcTunnel) << "Tunnel: cannot set src_valid_mark";
    co_return QString();
}

} // namespace

// Returns 0 when no family is routed whole and no policy table is needed. The config is a
// reference, read only before the first co_await; reading it later would require the caller to
// keep it alive that long.
QCoro::Task<quint32> choosePolicyTable(const WgQuickConfig& config)
{
    if (!routesAllOf(config, false) && !routesAllOf(config, true))
        co_return quint32(0);
    // A mark set in the config doubles as the table number, and this table is used without looking
    // whether it already holds routes.
    if (config.interface.fwMark.value_or(0) != 0)
        co_return *config.interface.fwMark;
    for (quint32 table = firstAutoTable; table < firstAutoTable + 1000; ++table) {
        const QString tableText = QString::number(table);
        const auto v4 = co_await ip({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                                     QStringLiteral("table"), tableText});
        const auto v6 = co_await ip({QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("show"),
                                     QStringLiteral("table"), tableText});
        // The table has to be empty for both families, since IPv4 and IPv6 share the number. Only
        // the output counts: a table that ip reports as nonexistent prints no routes and is free
        // as well.
        if (v4.out.trimmed().isEmpty() && v6.out.trimmed().isEmpty())
            co_return table;
    }
    co_return firstAutoTable;
}

// Addresses are not journaled because the kernel drops them together with the interface. When one
// fails, those added before it stay until then.
QCoro::Task<QString> addAddresses(QString interfaceName, QList<IpNetwork> addresses)
{
    for (const auto& address : addresses) {
        const auto result = co_await ip({familyFlag(address.isIpv6()), QStringLiteral("address"), QStringLiteral("add"),
                                         address.toString(), QStringLiteral("dev"), interfaceName});
        if (!result.succeeded())
            co_return failed(QStringLiteral("adding address %1").arg(address.toString()), result);
    }
    co_return QString();
}

// A configured MTU is used as it stands; otherwise it is derived from the paths to the endpoints.
// That lookup has to happen before addRoutes(), because with the tunnel's default route in place
// an unmarked lookup would name the tunnel itself.
QCoro::Task<QString> setMtuAndUp(QString interfaceName, std::optional<int> mtu, QList<QHostAddress> endpoints)
{
    int value = mtu.value_or(0);
    if (!mtu) {
        int largest = 0;
        for (const auto& endpoint : endpoints)
            largest = qMax(largest, co_await deviceMtu(endpoint.toString()));
        if (largest == 0)
            largest = 1500;
        // Leaves 80 bytes for the encapsulation, but never goes below 1280, the smallest MTU IPv6
        // allows. A path of 1500 gives 1420; a path of 1300 would give 1220 and is raised to 1280.
        value = qMax(largest - 80, 1280);
    }
    const auto result =
        co_await ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("mtu"), QString::number(value),
                     QStringLiteral("up"), QStringLiteral("dev"), interfaceName});
    if (!result.succeeded())
        co_return failed(QStringLiteral("setting the interface up"), result);
    co_return QString();
}

// Prefers resolvconf and turns to systemd-resolved only when that tool is not found. The manager
// is persisted before its command runs, so a crash in between can still be undone. Without DNS
// settings nothing is touched and dnsManager keeps its value; with no manager available the tunnel
// still comes up.
QCoro::Task<QString> applyDns(QString interfaceName, WgInterfaceConfig config, TunnelJournal* journal,
                              std::function<void()> persist)
{
    if (config.dnsServers.isEmpty() && config.dnsSearchDomains.isEmpty())
        co_return QString();
    const QString resolvconf = findSystemTool(QStringLiteral("resolvconf"));
    const QString resolvectl = findSystemTool(QStringLiteral("resolvectl"));
    if (!resolvconf.isEmpty()) {
        // Debian's resolvconf orders records by name prefix; "tun." puts ours first.
        const bool debianOrder = QFileInfo::exists(QStringLiteral("/etc/resolvconf/interface-order"));
        // The record name is stored because undo must delete the same record, even if the
        // interface-order file has appeared or gone by then.
        journal->dnsManager = QStringLiteral("resolvconf");
        journal->dnsRecordName = debianOrder ? QStringLiteral("tun.") + interfaceName : interfaceName;
        persist();
        QByteArray record;
        for (const auto& server : config.dnsServers)
            record += "nameserver " + server.toString().toLatin1() + '\n';
        if (!config.dnsSearchDomains.isEmpty())
            record += "search " + config.dnsSearchDomains.join(QLatin1Char(' ')).toLatin1() + '\n';
        // The record goes in on standard input. For openresolv, -m 0 gives it the best metric and
        // -x makes it exclusive, so other interfaces' servers are not used beside it.
        const auto result = co_await runProcess(resolvconf,
                                                {QStringLiteral("-a"), journal->dnsRecordName, QStringLiteral("-m"),
                                                 QStringLiteral("0"), QStringLiteral("-x")},
                                                record);
        if (!result.succeeded())
            co_return failed(QStringLiteral("resolvconf"), result);
        co_return QString();
    }
    if (!resolvectl.isEmpty() && QFileInfo::exists(QStringLiteral("/run/systemd/resolve"))) {
        journal->dnsManager = QStringLiteral("resolved");
        persist();
        QStringList servers{QStringLiteral("dns"), interfaceName};
        for (const auto& server : config.dnsServers)
            servers << server.toString();
        auto result = co_await runProcess(resolvectl, servers);
        if (!result.succeeded())
            co_return failed(QStringLiteral("resolvectl dns"), result);
        // "~." is a routing-only domain that matches every name, so lookups go to this link's
        // servers; the search domains after it also complete short names.
        QStringList domains{QStringLiteral("domain"), interfaceName, QStringLiteral("~.")};
        domains << config.dnsSearchDomains;
        result = co_await runProcess(resolvectl, domains);
        if (!result.succeeded())
            co_return failed(QStringLiteral("resolvectl domain"), result);
        // The tunnel's link answers every name, not only the search domains.
        result =
            co_await runProcess(resolvectl, {QStringLiteral("default-route"), interfaceName, QStringLiteral("true")});
        // Not an error, since the "~." domain set above already directs lookups to this link.
        if (!result.succeeded())
            qCWarning(lcTunnel).noquote() << "Tunnel: resolvectl default-route:" << result.describe();
        co_return QString();
    }
    qCWarning(lcTunnel) << "Tunnel: neither resolvconf nor systemd-resolved is available; the tunnel's DNS servers"
                        << "are not applied";
    co_return QString();
}

// Adds the routes for all peers' networks. The policyTable has to come from choosePolicyTable()
// for the same config, as it is 0 unless some family is routed whole. Journal and persist serve
// only those whole families; the plain routes added below are not recorded and go away with the
// interface.
QCoro::Task<QString> addRoutes(QString interfaceName, WgQuickConfig config, quint32 policyTable, TunnelJournal* journal,
                               std::function<void()> persist)
{
    const RouteTable table = config.interface.table;
    if (table.kind == RouteTable::Kind::Off)
        co_return QString();
    QList<IpNetwork> networks = allowedNetworks(config);
    // A family routed whole goes by its default route alone: a piece of it in the main
    // table would also catch the marked packets meant to leave outside the tunnel.
    for (const bool ipv6 : {false, true}) {
        if (!routesAllOf(config, ipv6))
            continue;
        networks.removeIf([ipv6](const IpNetwork& network) { return network.isIpv6() == ipv6; });
        const QString error = co_await addDefaultRoute(interfaceName, ipv6, policyTable, journal, persist);
        if (!error.isEmpty())
            co_return error;
    }
    // Most specific first, as wg-quick does.
    std::stable_sort(networks.begin(), networks.end(),
                     [](const IpNetwork& a, const IpNetwork& b) { return a.prefixLength > b.prefixLength; });
    for (const auto& network : networks) {
        QStringList arguments{familyFlag(network.isIpv6()), QStringLiteral("route"), QStringLiteral("add"),
                              network.toString(),           QStringLiteral("dev"),   interfaceName};
        // Without a table argument ip uses the main table, which is where the remaining networks
        // of an automatic setup go.
        if (table.kind == RouteTable::Kind::Number)
            arguments << QStringLiteral("table") << QString::number(table.number);
        const auto result = co_await ip(arguments);
        if (result.succeeded())
            continue;
        // The kernel already made this route for an address of the interface.
        QStringList show{
            familyFlag(network.isIpv6()), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("exact"),
            network.toString(),           QStringLiteral("dev"),   interfaceName};
        if (table.kind == RouteTable::Kind::Number)
            show << QStringLiteral("table") << QString::number(table.number);
        const auto existing = co_await ip(show);
        if (!existing.succeeded() || existing.out.trimmed().isEmpty())
            co_return failed(QStringLiteral("adding the route to %1").arg(network.toString()), result);
    }
    co_return QString();
}

// Reverses what the journal lists and carries on past failures, so it also suits a bring-up that
// stopped partway. The journal is a copy, so the caller may change its own meanwhile. The
// interface and the leak protection's table are not touched here.
QCoro::Task<> undo(TunnelJournal journal)
{
    const QString tableText = QString::number(journal.policyTable);
    // Last added goes first: after adding 32765 and then 32764, the rule at 32764 is deleted
    // before the one at 32765.
    for (auto rule = journal.policyRules.crbegin(); rule != journal.policyRules.crend(); ++rule) {
        QStringList arguments{familyFlag(rule->family == 6), QStringLiteral("rule"), QStringLiteral("del")};
        co_await ip(arguments + ruleSelector(*rule, tableText));
    }
    for (const int family : std::as_const(journal.policyRuleFamilies)) {
        // The default route normally leaves with the interface; this covers an interface
        // that is already gone or was never made.
        co_await ip({familyFlag(family == 6), QStringLiteral("route"), QStringLiteral("del"),
                     family == 6 ? QStringLiteral("::/0") : QStringLiteral("0.0.0.0/0"), QStringLiteral("dev"),
                     journal.interfaceName, QStringLiteral("table"), tableText});
    }
    // True only for a recorded 0, as an empty optional never equals 0. A setting that was 1 or
    // unknown was not changed and needs no restoring.
    if (journal.srcValidMarkBefore == 0)
        writeSrcValidMark(0);
    // An empty dnsManager matches neither branch. For openresolv, -f keeps the deletion quiet when
    // the record does not exist, as after a crash between persisting the journal and adding it.
    if (journal.dnsManager == QLatin1String("resolvconf")) {
        co_await runProcess(QStringLiteral("resolvconf"),
                            {QStringLiteral("-d"), journal.dnsRecordName, QStringLiteral("-f")});
    } else if (journal.dnsManager == QLatin1String("resolved")) {
        co_await runProcess(QStringLiteral("resolvectl"), {QStringLiteral("revert"), journal.interfaceName});
    }
}

} // namespace TunnelNetwork
