#pragma once

#include "catalogue/server_catalogue.h"

#include <QJsonObject>

class Clock;
class PanelDatabase;

// The switches of the bootstrap document that the admin endpoints change.
struct BootstrapSwitches {
    bool maintenance = false;
    QString maintenanceMessage;
    bool updateRequired = false;
    QString updateMessage;
    QString storeUrl;
    int minimumBuild = 0;
    int latestBuild = 0;
    bool attestationRequired = false;
    QString attestationMethod;
    QString turnstileSiteKey;
    qint64 updatedAt = 0;

    QJsonObject toJson() const;
    static BootstrapSwitches fromJson(const QJsonObject& object);
};

struct LegalPages {
    QString privacyUrl;
    QString termsUrl;
    QString supportEmail;
};

// The bootstrap document: switches kept in the panel's file, rendered per client build
// with an entity tag that moves with every change.
class BootstrapSettings {
public:
    BootstrapSettings(PanelDatabase& db, Clock& clock, QString challengeUrl, LegalPages legal);

    const BootstrapSwitches& switches() const { return _switches; }
    void change(const BootstrapSwitches& switches);

    QJsonObject document(qint64 build) const;
    const Rendered& rendered(qint64 build);

private:
    PanelDatabase& _db;
    Clock& _clock;
    QString _challengeUrl;
    LegalPages _legal;
    BootstrapSwitches _switches;
    QHash<qint64, Rendered> _cache;
};
