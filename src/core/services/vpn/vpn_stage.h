#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The stages of a tunnel, in this order. The controller reports most of them; the
// program itself sets preparing, waitingConnection, denied and error. Blocked is a tunnel
// that is down while the controller still blocks all traffic outside it (the tunnel
// failed or its controller crashed): nothing leaves until it reconnects or the blocking
// is turned off.
namespace VpnStageNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(VpnStage)
enum class VpnStage {
    Disconnected,
    Preparing,
    Connecting,
    WaitingConnection,
    Authenticating,
    Connected,
    Reconnecting,
    Disconnecting,
    Exiting,
    Denied,
    Error,
    Blocked,
};
Q_ENUM_NS(VpnStage)
} // namespace VpnStageNs
using VpnStage = VpnStageNs::VpnStage;

// A busy stage: the user can neither connect nor disconnect right now.
bool isBusy(VpnStage stage);
// The text the connection timer shows for the stage.
QString stageLabel(VpnStage stage);

// A stage name from the controller's events, with the event's `blocking`. An event
// "denied" reads as disconnected; a tunnel down while traffic is blocked reads as blocked.
VpnStage stageFromEventName(const QString& name, bool blocking = false);
// A stage name answered to a stage query, with the answer's `blocking`; none (no answer)
// reads as disconnected.
VpnStage stageFromQueryName(const std::optional<QString>& name, bool blocking = false);
