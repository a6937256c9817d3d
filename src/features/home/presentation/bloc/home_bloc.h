#pragma once

#include "core/bloc/bloc.h"
#include "features/home/presentation/bloc/home_event.h"
#include "features/home/presentation/bloc/home_state.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

class VpnService;
struct TunnelSession;

// The state holder through which the screens see and drive the tunnel: it calls the VPN
// service, mirrors its stages and statuses into HomeState, records the connection's
// telemetry without waiting for it, and keeps the last error for the connect control.
class HomeBloc : public Bloc<HomeState, StartVpnTracking, VpnConnectionStatus, TrackVpnStatus, TrackVpnStage,
                             TrackVpnInterruption, ConnectVpn, DisconnectVpn> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HomeBloc is owned by the application")
    Q_PROPERTY(HomeState state READ state NOTIFY stateChanged)

public:
    explicit HomeBloc(VpnService& service, QObject* parent = nullptr);
    ~HomeBloc() override;

    // Stops following the service, then closes the holder.
    void close() override;

    // `server` is a server record, or null/undefined to let the service choose.
    Q_INVOKABLE void connectVpn(const QVariant& server);
    Q_INVOKABLE void disconnectVpn() { add(DisconnectVpn{}); }

private:
    QCoro::Task<> _onStartVpnTracking(StartVpnTracking event);
    QCoro::Task<> _onVpnConnectionStatus(VpnConnectionStatus event);
    QCoro::Task<> _onTrackVpnStatus(TrackVpnStatus event);
    QCoro::Task<> _onTrackVpnStage(TrackVpnStage event);
    QCoro::Task<> _onTrackVpnInterruption(TrackVpnInterruption event);
    QCoro::Task<> _onConnectVpn(ConnectVpn event);
    QCoro::Task<> _onDisconnectVpn(DisconnectVpn event);

    void _failed(const std::optional<VpnServerEntity>& server, const QString& message, const QString& code);
    static QJsonObject _serverProperties(const std::optional<VpnServerEntity>& server);
    QJsonObject _activeSessionProperties() const;
    static void _record(const QString& name, QJsonObject properties);

    VpnService& _service;
    QMetaObject::Connection _statusSubscription;
    QMetaObject::Connection _stageSubscription;
    QMetaObject::Connection _interruptionSubscription;
};
