/*
 * Installs, removes and looks up the firewall table through nft. apply() and remove() each hand a
 * generated script to load(), which feeds it to nft on standard input and returns an error text,
 * empty on success.
 */
#include "leak_firewall.h"

#include "process_runner.h"

namespace LeakFirewall {
namespace {

QCoro::Task<QString> load(QByteArray script, QString what)
{
    // Checked first so that a missing tool gets its own message rather than a general process
    // failure.
    if (findSystemTool(QStringLiteral("nft")).isEmpty())
        co_return QStringLiteral("nftables (nft) is not installed, so traffic outside the tunnel cannot be blocked");
    const auto result = co_await runProcess(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")}, script);
    if (!result.succeeded())
        co_return QStringLiteral("%1 failed (%2)").arg(what, result.describe());
    co_return QString();
}

} // namespace

QCoro::Task<QString> apply(FirewallPolicy policy)
{
    co_return co_await load(firewallRuleset(policy), QStringLiteral("setting up the leak protection"));
}

QCoro::Task<QString> remove()
{
    co_return co_await load(firewallRemoval(), QStringLiteral("removing the leak protection"));
}

// False also when nft is missing or the listing fails for another reason, so it does not prove the
// table is absent.
QCoro::Task<bool> isInPlace()
{
    if (findSystemTool(QStringLiteral("nft")).isEmpty())
        co_return false;
    const auto result = co_await runProcess(
        QStringLiteral("nft"),
        {QStringLiteral("list"), QStringLiteral("table"), QLatin1String(firewallFamily), QLatin1String(firewallTable)});
    co_return result.succeeded();
}

} // namespace LeakFirewall
