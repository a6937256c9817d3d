#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class HomeBloc;
class LocationConnectAction;
class ServersBloc;

// The one consent gate in front of a first connection, for the connect button and for
// location taps alike. A request passes at once once the user has agreed; otherwise the
// gate keeps it as the pending one (a newer request takes its place) and asks for the
// sheet. The sheet's agreement connects the request kept, not whatever is selected by
// then; "Not now" drops it. One for the application, owned by AppState.
class ConsentGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ConsentGate is owned by AppState")
    Q_PROPERTY(bool awaitingAnswer READ awaitingAnswer NOTIFY changed)

public:
    // Where a request comes from, which decides how it connects: the connect button
    // straight to its location, a location tap through the location action (selection,
    // reconnect).
    enum class Origin { ConnectButton, LocationTap };
    Q_ENUM(Origin)

    struct Request {
        std::optional<VpnServerEntity> server; // none: the fastest (connect button only)
        Origin origin = Origin::ConnectButton;
    };

    // `accepted` reads the stored consent afresh at every request: account deletion
    // removes it behind the screens' back.
    ConsentGate(std::function<bool()> accepted, HomeBloc& home, ServersBloc& servers, LocationConnectAction& locations,
                QObject* parent = nullptr);

    // Connects at once and answers true when the user has agreed before; otherwise keeps
    // the request and asks for the sheet (sheetNeeded), answering false.
    bool request(const Request& request);
    // A tap on a location row.
    Q_INVOKABLE bool connectToLocation(const VpnServerEntity& server);

    // The sheet closed with the user's agreement (already stored): connects the pending
    // request. Without one, nothing happens.
    Q_INVOKABLE void agree();
    // The sheet closed without agreement: the pending request is dropped.
    Q_INVOKABLE void decline();

    bool awaitingAnswer() const { return _pending.has_value(); }
    const std::optional<Request>& pending() const { return _pending; }

signals:
    void changed();
    // The sheet is wanted for a request from `origin`.
    void sheetNeeded(ConsentGate::Origin origin);
    // A request from `origin` went through after the sheet's agreement.
    void connectedAfterAgreement(ConsentGate::Origin origin);

private:
    void _connect(const Request& request);

    std::function<bool()> _accepted;
    HomeBloc& _home;
    ServersBloc& _servers;
    // Gone once the application closes its holders at quit; taps then connect nothing.
    QPointer<LocationConnectAction> _locations;
    std::optional<Request> _pending;
};
