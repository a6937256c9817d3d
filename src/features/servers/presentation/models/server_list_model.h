#pragma once

#include "features/servers/presentation/bloc/servers_state.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The catalogue of the servers state as a list model, in catalogue order, with the selection as
// a role. A new state with the same servers in the same order changes rows in place, so
// a view keeps its delegates and its scroll position; only a different list resets it.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ServerListModel follows the application's ServersBloc")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ServerRole = Qt::UserRole + 1,
        ServerIdRole,
        NameRole,
        CountryCodeRole,
        CountryNameRole,
        FlagRole,
        CityRole,
        LocationRole,
        FlagAssetRole,
        LoadPercentRole,
        SelectedRole,
        LoadToneRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    // Takes the servers and the selection of `state`.
    void follow(const ServersState& state);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_servers.size()); }

signals:
    void countChanged();

private:
    QList<VpnServerEntity> _servers;
    QString _selectedId;
};
