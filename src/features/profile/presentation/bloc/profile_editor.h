#pragma once

#include "config/routes/shown_page.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

class AuthService;
class SessionStore;

// The profile editor's state: the display name and country being edited (starting from
// the stored record), the field messages of the last save and whether a save runs.
// Made by the screen through AppState.createProfileEditor and dropped with it.
class ProfileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createProfileEditor")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    Q_PROPERTY(QString countryError READ countryError NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString emailNote READ emailNote CONSTANT)

public:
    struct Services {
        AuthService& auth;
        const SessionStore& session;
        AppRouter& router;
    };

    explicit ProfileEditor(Services services, QObject* parent = nullptr);

    QString name() const { return _name; }
    QString country() const { return _country; }
    QString nameError() const { return _nameError; }
    QString countryError() const { return _countryError; }
    bool busy() const { return _busy; }
    QString emailNote() const { return _emailNote; }

    void setName(const QString& name);
    // Kept in capitals, as country codes are written.
    void setCountry(const QString& country);

    // Checks the country code, sends the change and goes back once it is saved.
    Q_INVOKABLE QCoro::QmlTask save();
    QCoro::Task<> saveChanges();

signals:
    void changed();

private:
    Services _services;
    ShownPage _page;
    QString _name;
    QString _country;
    QString _nameError;
    QString _countryError;
    QString _emailNote;
    bool _busy = false;
};
