#pragma once

#include "core/entities/vpn_server_entity.h"
#include "features/home/presentation/bloc/home_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class HomeBloc;
class ServersBloc;

// What the connect button does on the home screen. A press disconnects when the tunnel is
// up and connects otherwise (from a blocked machine too: that is the reconnect), but a
// first connection waits for the user's consent: the control asks for the sheet
// (consentNeeded) and connects to the location chosen at the press only once the sheet
// reports agreement. It also turns each failed attempt into one
// "Couldn't connect" notice. One per screen, dropped with it.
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

    // `consentAccepted` reads the stored consent afresh at every press.
    ConnectControl(HomeBloc& home, ServersBloc& servers, std::function<bool()> consentAccepted,
                   QObject* parent = nullptr);

    bool connected() const;
    bool busy() const;
    bool awaitingConsent() const { return _pending.has_value(); }
    bool blocked() const;

    // The button was pressed. Ignored while a connection is being made or taken down.
    Q_INVOKABLE void tap();
    // The consent sheet closed: with the user's agreement (already stored), or without.
    Q_INVOKABLE void consentAgreed();
    Q_INVOKABLE void consentDeclined();
    // While blocked: lets traffic out again without a tunnel.
    Q_INVOKABLE void turnOffBlocking();

signals:
    void changed();
    void consentNeeded();

private:
    void _connect(const std::optional<VpnServerEntity>& server);
    void _follow();

    HomeBloc& _home;
    ServersBloc& _servers;
    std::function<bool()> _consentAccepted;
    // The location of a press that waits for consent (itself none for the fastest).
    std::optional<std::optional<VpnServerEntity>> _pending;
    HomeState _seen;
};
