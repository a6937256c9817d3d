#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

// The VPN consent flag as the connect control asks for it. Read afresh on every call:
// account deletion removes the flag behind the screens' back.
class VpnConsent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VpnConsent is owned by the application")
public:
    using QObject::QObject;

    Q_INVOKABLE bool isAccepted() const;
    // Stores the agreement; resolves once it is written.
    Q_INVOKABLE QCoro::QmlTask accept();
};
