#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class Clock;
class HomeBloc;
class ServersBloc;
class VpnConsent;

// What a tap on a location does, on every screen that lists them: select the server,
// store it as the connected one, take the tunnel down and connect to the server again.
// The first connection passes the same consent gate as the connect button. Taps that
// come quickly keep one pending reconnect, to the last server tapped; it is sent once the
// disconnect has finished (the connection holder runs no handler) and at least `delay`
// after that tap, never while the tunnel is busy, so two taps never start two connection
// attempts.
class LocationConnectAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LocationConnectAction is owned by AppState")

public:
    struct Timings {
        // From the tap to the reconnect, by the clock.
        std::chrono::milliseconds delay{1000};
        // The longest wait between two looks at the clock.
        std::chrono::milliseconds recheck{1000};
    };

    LocationConnectAction(ServersBloc& servers, HomeBloc& home, VpnConsent& consent, const Clock& clock,
                          Timings timings, QObject* parent = nullptr);

    // Without consent only asks for it (consentNeeded) and answers false; otherwise runs
    // the action and answers true.
    Q_INVOKABLE bool connectTo(const VpnServerEntity& server);

    const std::optional<VpnServerEntity>& pendingServer() const { return _pending; }

signals:
    // The user has not agreed to the first connection yet; nothing else happened.
    void consentNeeded(const VpnServerEntity& server);

private:
    void _connectWhenReady();

    ServersBloc& _servers;
    HomeBloc& _home;
    VpnConsent& _consent;
    const Clock& _clock;
    Timings _timings;
    std::optional<VpnServerEntity> _pending;
    QDateTime _tappedAt;
    QTimer _wake;
};
