#pragma once

#include "core/services/vpn/vpn_stage.h"
#include "core/services/vpn/vpn_status.h"
#include "core/utils/status.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the screens see of the tunnel: the last connection error, the outcome of the last
// connect request, whether the tunnel is up, its latest status and stage.
class HomeState {
    Q_GADGET
    QML_VALUE_TYPE(homeState)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(QString errorCode READ errorCodeText CONSTANT)
    Q_PROPERTY(Status status MEMBER status CONSTANT)
    Q_PROPERTY(bool vpnIsConnected MEMBER vpnIsConnected CONSTANT)
    Q_PROPERTY(QVariant vpnStatus READ vpnStatusOrNull CONSTANT)
    Q_PROPERTY(QVariant vpnStage READ vpnStageOrNull CONSTANT)

public:
    // The arguments of copyWith; an absent one keeps its field. clearMessage drops message
    // and errorCode whatever else is given.
    struct Changes {
        std::optional<QString> message;
        std::optional<QString> errorCode;
        std::optional<Status> status;
        std::optional<bool> vpnIsConnected;
        std::optional<VpnStatus> vpnStatus;
        std::optional<VpnStage> vpnStage;
        bool clearMessage = false;
    };

    HomeState copyWith(const Changes& changes) const;
    // The failure the connect control announces ("Couldn't connect") when the state moves
    // from `previous` to this one: an error with a message that is new, the tunnel not up.
    std::optional<QString> failureNotice(const HomeState& previous) const;

    std::optional<QString> message;
    std::optional<QString> errorCode;
    Status status = Status::Initial;
    bool vpnIsConnected = false;
    std::optional<VpnStatus> vpnStatus;
    std::optional<VpnStage> vpnStage;

    QString messageText() const { return message.value_or(QString()); }
    QString errorCodeText() const { return errorCode.value_or(QString()); }
    QVariant vpnStatusOrNull() const { return vpnStatus ? QVariant::fromValue(*vpnStatus) : QVariant(); }
    QVariant vpnStageOrNull() const { return vpnStage ? QVariant::fromValue(*vpnStage) : QVariant(); }

    bool operator==(const HomeState&) const = default;
};
