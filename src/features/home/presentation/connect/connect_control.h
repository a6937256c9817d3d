#pragma once

#include "core/entities/vpn_server_entity.h"
#include "features/home/presentation/bloc/home_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ConsentGate;
class HomeBloc;
class ServersBloc;

// What the connect button does on the home screen. A press disconnects when the tunnel is
// up and connects otherwise (from a blocked machine too: that is the reconnect) to the
// location chosen at the press, through the consent gate, which holds a first connection
// until the user agrees. It also turns each failed attempt into one "Couldn't connect"
// notice. One per screen, dropped with it.
class ConnectControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A connect control is made by AppState.createConnectControl")
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool awaitingConsent READ awaitingConsent NOTIFY changed)
    // The tunnel is down and traffic outside it is blocked until it reconnects.
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)

public:
    static inline const QString errorTitle = QStringLiteral("Couldn't connect");

    ConnectControl(HomeBloc& home, ServersBloc& servers, ConsentGate& gate, QObject* parent = nullptr);

    bool connected() const;
    bool busy() const;
    bool awaitingConsent() const;
    bool blocked() const;

    // The button was pressed. Ignored while a connection is being made or taken down.
    Q_INVOKABLE void tap();
    // While blocked: lets traffic out again without a tunnel.
    Q_INVOKABLE void turnOffBlocking();

signals:
    void changed();

private:
    void _follow();

    HomeBloc& _home;
    ServersBloc& _servers;
    ConsentGate& _gate;
    HomeState _seen;
};
