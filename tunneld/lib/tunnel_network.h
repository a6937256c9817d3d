#pragma once

#include "tunnel_journal.h"
#include "wg_quick_config.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <functional>

// The routing side of a tunnel, done the way wg-quick does it, with `ip` by argument
// vector. Each step returns an error text (empty on success) and records in the journal
// what it is about to change before changing it.
namespace TunnelNetwork {

// Firewall mark and table of the default-route rules: the configured FwMark, else the
// first table from 51820 up that holds no routes. 0 when no default route is routed.
QCoro::Task<quint32> choosePolicyTable(const WgQuickConfig& config);

QCoro::Task<QString> addAddresses(QString interfaceName, QList<IpNetwork> addresses);

// The MTU given, else the largest MTU towards the endpoints minus WireGuard's 80 bytes.
QCoro::Task<QString> setMtuAndUp(QString interfaceName, std::optional<int> mtu, QList<QHostAddress> endpoints);

QCoro::Task<QString> applyDns(QString interfaceName, WgInterfaceConfig config, TunnelJournal* journal,
                              std::function<void()> persist);

QCoro::Task<QString> addRoutes(QString interfaceName, WgQuickConfig config, quint32 policyTable, TunnelJournal* journal,
                               std::function<void()> persist);

// Undoes the journal's rules, DNS and sysctl. The interface itself is removed by its device.
QCoro::Task<> undo(TunnelJournal journal);

} // namespace TunnelNetwork
