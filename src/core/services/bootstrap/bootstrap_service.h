#pragma once

#include "core/services/bootstrap/bootstrap.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The remote configuration in force: built-in defaults, then the cached document, then
// the one the API answers with. Every failure keeps the record in force. Notifies
// `changed` only when a new document has been accepted and stored.
class BootstrapService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BootstrapService is a service of the application")
    Q_PROPERTY(bool maintenanceEnabled READ maintenanceEnabled NOTIFY changed)
    Q_PROPERTY(QString maintenanceMessage READ maintenanceMessage NOTIFY changed)
    Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY changed)
    Q_PROPERTY(QString updateMessage READ updateMessage NOTIFY changed)
    Q_PROPERTY(QString updateStoreUrl READ updateStoreUrl NOTIFY changed)
    Q_PROPERTY(QString privacyUrl READ privacyUrl NOTIFY changed)
    Q_PROPERTY(QString termsUrl READ termsUrl NOTIFY changed)

public:
    // The application's own, held by AppServices.
    static BootstrapService& instance();

    explicit BootstrapService(QObject* parent = nullptr);

    const Bootstrap& config() const { return _config; }

    // Loads the cached document, then awaits one refresh.
    QCoro::Task<> initialize();
    // Fetches the document (conditionally when one is cached) and returns the record in
    // force afterwards. Never throws.
    QCoro::Task<Bootstrap> refresh();
    // The same refresh for the screens; resolves when it is over (the properties tell the
    // outcome).
    Q_INVOKABLE QCoro::QmlTask reload();

    bool maintenanceEnabled() const { return _config.maintenance.enabled; }
    QString maintenanceMessage() const { return _config.maintenance.message.value_or(QString()); }
    bool updateRequired() const { return _config.update.required; }
    QString updateMessage() const { return _config.update.message.value_or(QString()); }
    QString updateStoreUrl() const { return _config.update.storeUrl.value_or(QString()); }
    QString privacyUrl() const { return _config.legal.privacyUrl; }
    QString termsUrl() const { return _config.legal.termsUrl; }

signals:
    void changed();

private:
    void _loadFromCache();

    Bootstrap _config;
    // The record in force came from a stored or fetched document (not the defaults), so
    // the stored ETag may be sent.
    bool _haveDocument = false;
};
