#pragma once

#include "core/entities/vpn_server_entity.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ServersBloc;
class ServersState;

// The rows of the locations panel: without a query the header "Top locations" with the
// three least loaded servers, a gap and the header "All locations" over the catalogue;
// with a query only the catalogue's matches. Follows the servers state; a new state with
// the same rows changes them in place so the list keeps its delegates, focus and scroll.
class LocationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LocationListModel is made by AppState.createLocationList")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY nothingFoundChanged)

public:
    enum class Kind { Header, Gap, Tile };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        ServerRole,
        ServerIdRole,
        FlagRole,
        FlagAssetRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit LocationListModel(ServersBloc& bloc, QObject* parent = nullptr);

    // The field's text, kept trimmed and lower-cased; spaces alone count as no query.
    QString query() const { return _query; }
    void setQuery(const QString& text);
    // No server matches the query (or the catalogue is empty).
    bool nothingFound() const { return _nothingFound; }

    // The servers whose name, country name or location contains `query` (already
    // normalised), in catalogue order; all of them for an empty query.
    static QList<VpnServerEntity> matching(const QList<VpnServerEntity>& servers, const QString& query);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void queryChanged();
    void nothingFoundChanged();

private:
    struct Row {
        Kind kind;
        QString header;
        VpnServerEntity server;
    };

    void _rebuild();

    ServersBloc& _bloc;
    QString _query;
    QList<Row> _rows;
    QString _selectedId;
    bool _nothingFound = true;
};
