#pragma once

#include "core/services/vpn/vpn_stage.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class HomeBloc;
class NetworkInfoBloc;

// The public address as the connection panel shows it. It looks the address up again a
// moment after the tunnel comes up or goes down, once the new route has settled; a stage
// change in the meantime cancels that lookup. A failed lookup before any success reads as
// unavailable, and a tap then retries.
class PublicAddressReadout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A public-address readout is made by AppState.createPublicAddressReadout")
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool protectedConnection READ protectedConnection NOTIFY changed)

public:
    struct Delays {
        std::chrono::milliseconds afterConnected{1500};
        std::chrono::milliseconds afterDisconnected{800};
    };

    PublicAddressReadout(HomeBloc& home, NetworkInfoBloc& info, Delays delays, QObject* parent = nullptr);

    QString address() const;
    QString detail() const;
    bool loading() const;
    bool failed() const;
    bool protectedConnection() const;
    // True while a lookup waits for the route to settle.
    bool lookupPending() const { return _timer.isActive(); }

    // Retries a failed lookup; otherwise asks for the network details (openDetails).
    Q_INVOKABLE void tap();

signals:
    void changed();
    void openDetails();

private:
    void _followStage();
    void _lookUp();

    HomeBloc& _home;
    NetworkInfoBloc& _info;
    Delays _delays;
    QTimer _timer;
    std::optional<VpnStage> _stage;
    std::optional<VpnStage> _timerStage;
};
