#pragma once

#include "leak_firewall_rules.h"

#include <QCoroTask>
#include <QString>

// Puts the leak protection's rules in place and takes them away, through `nft -f -` (the
// script on standard input, never a shell). Each call is one atomic transaction.
namespace LeakFirewall {

// Error text, empty on success.
QCoro::Task<QString> apply(FirewallPolicy policy);
QCoro::Task<QString> remove();
// Whether the table is in place now.
QCoro::Task<bool> isInPlace();

} // namespace LeakFirewall
