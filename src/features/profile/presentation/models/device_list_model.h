#pragma once

#include "config/routes/shown_page.h"
#include "core/services/device/device_service_record.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

class AccountActions;
class DeviceService;
class SessionStore;

// The account's devices while the devices screen is shown: the list in the API's order,
// whether it is loading, the error of the last load and the device being removed. Made by
// the screen through AppState.createDeviceList and dropped with it. Removing this
// installation ends the session here (the tunnel first) and leaves for the sign-in screen.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createDeviceList")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString removingId READ removingId NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    enum Role {
        RecordRole = Qt::UserRole + 1,
        DeviceIdRole,
        DisplayNameRole,
        IsCurrentRole,
        PlatformRole,
        OsVersionRole,
        AppVersionRole,
        LastSeenAtRole,
        DetailsRole,
        LastActiveRole,
        IconRole,
    };
    Q_ENUM(Role)

    struct Services {
        DeviceService& devices;
        const SessionStore& session;
        AccountActions& account;
        AppRouter& router;
    };

    explicit DeviceListModel(Services services, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return _loading; }
    QString error() const { return _error; }
    QString removingId() const { return _removingId; }
    int count() const { return int(_records.size()); }

    // Loads the list; resolves to true when it loaded. A failed load empties the list and
    // sets `error` (the API client has shown its own toast). Only the newest load applies.
    Q_INVOKABLE QCoro::QmlTask load();
    // Removes one device at the API and drops its rows with a toast naming it; resolves to
    // true when removed. Refused (false) while another removal runs.
    Q_INVOKABLE QCoro::QmlTask remove(const QString& deviceId);

    // The record's model, else its platform, else "Unknown device" (texts trimmed).
    static QString displayName(const DeviceRecord& record);
    // Marked current by the API, or the id this installation was registered under.
    bool isCurrent(const DeviceRecord& record) const;
    // The upper-cased platform, "OS …" and "App …", the parts that are not empty, joined by " · ".
    static QString details(const DeviceRecord& record);
    // The icon of the platform class.
    static QString iconFor(const QString& platform);

signals:
    void changed();

private:
    QCoro::Task<bool> _load();
    QCoro::Task<bool> _remove(QString deviceId);
    void _replaceDevices(QList<DeviceRecord> devices);

    Services _services;
    ShownPage _page;
    QList<DeviceRecord> _records;
    bool _loading = true;
    QString _error;
    QString _removingId;
    quint64 _loadRun = 0;
};
