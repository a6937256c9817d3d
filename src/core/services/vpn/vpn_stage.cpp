/*
 * Turns the controller's stage names into VpnStage values and tells, for a stage, whether it
 * counts as busy and which text it shows. Event names and query names go through the same lookup
 * and then the same blocking rule. The two entry points differ in how they take "denied" and in
 * that a query may have no name at all. The constant name table is the only thing kept between
 * calls.
 */
#include "core/services/vpn/vpn_stage.h"

#include <QHash>

bool isBusy(VpnStage stage)
{
    switch (stage) {
    case VpnStage::Preparing:
    case VpnStage::Connecting:
    case VpnStage::Authenticating:
    case VpnStage::Reconnecting:
    case VpnStage::WaitingConnection:
    case VpnStage::Disconnecting:
    case VpnStage::Exiting: return true;
    case VpnStage::Disconnected:
    case VpnStage::Connected:
    case VpnStage::Denied:
    case VpnStage::Error:
    case VpnStage::Blocked: return false;
    }
    // Reached only by a value outside the enumerators, since each of them has a case above; it
    // counts as not busy.
    return false;
}

QString stageLabel(VpnStage stage)
{
    switch (stage) {
    case VpnStage::Disconnected: return QStringLiteral("Not Connected");
    case VpnStage::Preparing: return QStringLiteral("Preparing");
    case VpnStage::Connecting: return QStringLiteral("Connecting");
    case VpnStage::WaitingConnection: return QStringLiteral("Waiting for permission");
    case VpnStage::Authenticating: return QStringLiteral("Authenticating");
    case VpnStage::Connected: return QStringLiteral("Connected");
    case VpnStage::Reconnecting: return QStringLiteral("Reconnecting");
    case VpnStage::Disconnecting: return QStringLiteral("Disconnecting");
    case VpnStage::Exiting: return QStringLiteral("Exiting");
    case VpnStage::Denied: return QStringLiteral("Permission denied");
    case VpnStage::Error: return QStringLiteral("Connection failed");
    case VpnStage::Blocked: return QStringLiteral("Blocked");
    }
    return QString();
}

namespace {
// The names both columns read alike; "denied" differs and is handled by the callers.
std::optional<VpnStage> commonStage(const QString& name)
{
    // Built on the first call and matched exactly, case included. A name not listed gives no
    // stage, and the callers choose the fallback.
    static const QHash<QString, VpnStage> names = {
        {QStringLiteral("connected"), VpnStage::Connected},
        {QStringLiteral("connecting"), VpnStage::Connecting},
        {QStringLiteral("disconnecting"), VpnStage::Disconnecting},
        {QStringLiteral("disconnected"), VpnStage::Disconnected},
        {QStringLiteral("waitingConnection"), VpnStage::WaitingConnection},
        {QStringLiteral("authenticating"), VpnStage::Authenticating},
        {QStringLiteral("reconnect"), VpnStage::Reconnecting},
        {QStringLiteral("noConnection"), VpnStage::Disconnected},
        {QStringLiteral("preparing"), VpnStage::Preparing},
        {QStringLiteral("exiting"), VpnStage::Exiting},
    };
    const auto found = names.constFind(name);
    if (found == names.constEnd())
        return std::nullopt;
    return *found;
}
} // namespace

namespace {
// Only Disconnected is changed: "noConnection" with blocking set becomes Blocked, while
// "connected" with blocking set stays Connected.
VpnStage blockedWhenDown(VpnStage stage, bool blocking)
{
    return blocking && stage == VpnStage::Disconnected ? VpnStage::Blocked : stage;
}
} // namespace

// The fallback to Disconnected comes before the blocking rule, so an unknown name, or "denied",
// ends as Blocked when blocking is set.
VpnStage stageFromEventName(const QString& name, bool blocking)
{
    return blockedWhenDown(commonStage(name).value_or(VpnStage::Disconnected), blocking);
}

VpnStage stageFromQueryName(const std::optional<QString>& name, bool blocking)
{
    // No answer skips the blocking rule: the result is Disconnected even if blocking is true.
    if (!name)
        return VpnStage::Disconnected;
    // Tested before the lookup, which does not know this name and would let it fall back to
    // Disconnected. Blocking does not alter it.
    if (*name == QLatin1String("denied"))
        return VpnStage::Denied;
    return blockedWhenDown(commonStage(*name).value_or(VpnStage::Disconnected), blocking);
}
