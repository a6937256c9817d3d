#pragma once

#include "core/utils/status.h"
#include "features/network_info/domain/entities/network_info_entity.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The network information page's state, compared by value.
class NetworkInfoState {
    Q_GADGET
    QML_VALUE_TYPE(networkInfoState)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(StatusNs::Status status READ status CONSTANT)
    Q_PROPERTY(bool hasNetworkInfo READ hasNetworkInfo CONSTANT)
    Q_PROPERTY(NetworkInfoEntity networkInfoEntity READ networkInfoOrEmpty CONSTANT)

public:
    NetworkInfoState() = default;
    NetworkInfoState(std::optional<QString> message, Status status, std::optional<NetworkInfoEntity> entity)
        : _message(std::move(message)), _status(status), _networkInfoEntity(std::move(entity))
    {
    }

    const std::optional<QString>& message() const { return _message; }
    Status status() const { return _status; }
    const std::optional<NetworkInfoEntity>& networkInfoEntity() const { return _networkInfoEntity; }

    // `status` is required; the others keep their values when not given.
    NetworkInfoState copyWith(Status status, std::optional<QString> message = {},
                              std::optional<NetworkInfoEntity> entity = {}) const
    {
        // An empty optional means "keep", so neither value can be cleared this way. The record
        // thus survives Loading and Error, and a message survives a later Success; go by the
        // status to know whether it applies.
        return NetworkInfoState(message ? message : _message, status, entity ? entity : _networkInfoEntity);
    }

    // Covers status, message and record, so two errors with different messages are different
    // states.
    bool operator==(const NetworkInfoState&) const = default;

    QString messageText() const { return _message.value_or(QString()); }
    bool hasNetworkInfo() const { return _networkInfoEntity.has_value(); }
    // Without a record this gives an entity whose texts all read ""; hasNetworkInfo tells that
    // case from a real one.
    NetworkInfoEntity networkInfoOrEmpty() const { return _networkInfoEntity.value_or(NetworkInfoEntity()); }

private:
    std::optional<QString> _message;
    // Initial means no lookup has been started yet, as the bloc moves to Loading first.
    Status _status = Status::Initial;
    std::optional<NetworkInfoEntity> _networkInfoEntity;
};
