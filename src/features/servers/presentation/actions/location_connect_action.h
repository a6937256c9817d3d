#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class Clock;
class HomeBloc;
class ServersBloc;

// What a tap on a location does, on every screen that lists them: select the server,
// store it as the connected one, take the tunnel down and connect to the server again.
// A tap reaches it through the consent gate, as the connect button does. Taps that
// come quickly keep one pending reconnect, to the last server tapped; it is sent once the
// disconnect has finished (the connection holder runs no handler) and at least `delay`
// after that tap, never while the tunnel is busy, so two taps never start two connection
// attempts.
class LocationConnectAction : public QObject {
    Q_OBJECT

public:
    struct Timings {
        // From the tap to the reconnect, by the clock.
        std::chrono::milliseconds delay{1000};
        // The longest wait between two looks at the clock.
        std::chrono::milliseconds recheck{1000};
    };

    LocationConnectAction(ServersBloc& servers, HomeBloc& home, const Clock& clock, Timings timings,
                          QObject* parent = nullptr);

    void connectTo(const VpnServerEntity& server);

    const std::optional<VpnServerEntity>& pendingServer() const { return _pending; }

private:
    void _connectWhenReady();

    ServersBloc& _servers;
    HomeBloc& _home;
    const Clock& _clock;
    Timings _timings;
    std::optional<VpnServerEntity> _pending;
    QDateTime _tappedAt;
    QTimer _wake;
};
