/*
 * Holds one snapshot of the server screens' data, with no setters: copyWith derives the next
 * snapshot from the current one. The optionals keep "not known yet" apart from a known but empty
 * value. QML cannot read a std::optional, so each one is also offered as a plain value with a
 * default, and the selection and the list have a has-flag to tell the default from real data.
 */
#pragma once

#include "core/entities/vpn_server_entity.h"
#include "core/utils/status.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the screens know about server locations (the list itself reaches QML as the
// AppState.servers model). Compared by value over all four fields
// (servers by identity).
class ServersState {
    Q_GADGET
    QML_VALUE_TYPE(serversState)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(StatusNs::Status status READ status CONSTANT)
    Q_PROPERTY(bool hasSelectedServer READ hasSelectedServer CONSTANT)
    Q_PROPERTY(VpnServerEntity selectedServer READ selectedServerOrEmpty CONSTANT)
    Q_PROPERTY(bool hasVpnServers READ hasVpnServers CONSTANT)

public:
    ServersState() = default;
    ServersState(std::optional<QString> message, Status status, std::optional<VpnServerEntity> selectedServer,
                 std::optional<QList<VpnServerEntity>> vpnServers)
        : _message(std::move(message)), _status(status), _selectedServer(std::move(selectedServer)),
          _vpnServers(std::move(vpnServers))
    {
    }

    const std::optional<QString>& message() const { return _message; }
    Status status() const { return _status; }
    const std::optional<VpnServerEntity>& selectedServer() const { return _selectedServer; }
    const std::optional<QList<VpnServerEntity>>& vpnServers() const { return _vpnServers; }

    // A field that is not given (or none) keeps its value: a selection is replaced but
    // never cleared.
    ServersState copyWith(std::optional<QString> message = {}, std::optional<Status> status = {},
                          std::optional<VpnServerEntity> selectedServer = {},
                          std::optional<QList<VpnServerEntity>> vpnServers = {}) const
    {
        // Only an absent argument keeps the old value. An empty list or an empty string counts as
        // given and replaces what was there.
        return ServersState(message ? message : _message, status.value_or(_status),
                            selectedServer ? selectedServer : _selectedServer, vpnServers ? vpnServers : _vpnServers);
    }

    bool operator==(const ServersState&) const = default;

    // An absent message and an empty one look the same to QML.
    QString messageText() const { return _message.value_or(QString()); }
    bool hasSelectedServer() const { return _selectedServer.has_value(); }
    // Without a selection this is a default-constructed entity, so callers check hasSelectedServer
    // first.
    VpnServerEntity selectedServerOrEmpty() const { return _selectedServer.value_or(VpnServerEntity()); }
    // True for an empty list too: it tells that a list was set, not that it has entries.
    bool hasVpnServers() const { return _vpnServers.has_value(); }

private:
    std::optional<QString> _message;
    Status _status = Status::Initial;
    std::optional<VpnServerEntity> _selectedServer;
    std::optional<QList<VpnServerEntity>> _vpnServers;
};
