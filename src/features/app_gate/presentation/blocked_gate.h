#pragma once

#include "config/routes/page_route.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class BootstrapService;
class ExternalLinks;

// The gate screen's state: which gate it is (from its location), the message of the
// configuration in force, the store address of an update gate, and a retry that asks
// for the configuration again. Made by the screen through AppState.createBlockedGate.
class BlockedGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createBlockedGate")
    Q_PROPERTY(bool update READ isUpdate CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool canUpdate READ canUpdate NOTIFY changed)
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)

public:
    // `location` is the gate's own, with its `type` query.
    BlockedGate(BootstrapService& bootstrap, ExternalLinks& links, const QString& location, PageRoute route,
                QObject* parent = nullptr);

    bool isUpdate() const { return _update; }
    QString message() const;
    bool canUpdate() const;
    bool retrying() const { return _retrying; }

    // Opens the update's store address in the browser (https only).
    Q_INVOKABLE void openStore();
    // Asks for the configuration again, then starts over at "/" unless the guard has
    // already moved on.
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    QCoro::Task<> _retry();

    BootstrapService& _bootstrap;
    ExternalLinks& _links;
    PageRoute _route;
    bool _update;
    bool _retrying = false;
};
