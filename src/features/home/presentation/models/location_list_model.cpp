/*
 * Turns the servers state and the search text into one flat list of rows for a view. State changes
 * and new queries both go through _rebuild(), which compares the new rows with those shown and
 * either resets the model or reports the single rows that changed. data() reads only the rows and
 * the selected id stored there.
 */
#include "features/home/presentation/models/location_list_model.h"

#include "core/helpers/helpers.h"
#include "features/servers/presentation/bloc/servers_bloc.h"

#include <algorithm>

namespace {
constexpr int topCount = 3;

QString titleOf(const VpnServerEntity& server)
{
    return server.name().isEmpty() ? server.countryName() : server.name();
}

// Equal kinds, headers and server ids in the same order mean each row still stands for the same
// item, so a reset, which would cost a view its scroll position, can be avoided. Other server
// fields may differ.
bool sameShape(const auto& a, const auto& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const auto& x, const auto& y) {
        return x.kind == y.kind && x.header == y.header && x.server.id() == y.server.id();
    });
}
} // namespace

LocationListModel::LocationListModel(ServersBloc& bloc, QObject* parent) : QAbstractListModel(parent), _bloc(bloc)
{
    connect(&bloc, &StateHolder::stateChanged, this, &LocationListModel::_rebuild);
    _rebuild();
}

void LocationListModel::setQuery(const QString& text)
{
    // Normalised before the comparison, so " Oslo " after "oslo" rebuilds nothing. matching()
    // lowers only the servers' texts and relies on the query being lower case already.
    const QString query = text.trimmed().toLower();
    if (query == _query)
        return;
    _query = query;
    Q_EMIT queryChanged();
    _rebuild();
}

QList<VpnServerEntity> LocationListModel::matching(const QList<VpnServerEntity>& servers, const QString& query)
{
    if (query.isEmpty())
        return servers;
    QList<VpnServerEntity> shown;
    for (const VpnServerEntity& server : servers) {
        if (server.name().toLower().contains(query) || server.countryName().toLower().contains(query)
            || server.location().toLower().contains(query))
            shown.append(server);
    }
    return shown;
}

void LocationListModel::_rebuild()
{
    const ServersState& state = _bloc.state();
    const QList<VpnServerEntity> all = state.vpnServers().value_or(QList<VpnServerEntity>());
    const QList<VpnServerEntity> shown = matching(all, _query);

    QList<Row> rows;
    // Five servers and no query give a header, three tiles, a gap, a header and five tiles: 11
    // rows, with the top three listed twice. A search shows its matches alone.
    if (!shown.isEmpty() && _query.isEmpty()) {
        // A copy is sorted, so "All locations" keeps the catalogue's order.
        QList<VpnServerEntity> top = all;
        Helpers::sortServerList(top);
        rows.append({Kind::Header, QStringLiteral("Top locations"), {}});
        for (const VpnServerEntity& server : top.mid(0, topCount))
            rows.append({Kind::Tile, {}, server});
        rows.append({Kind::Gap, {}, {}});
        rows.append({Kind::Header, QStringLiteral("All locations"), {}});
    }
    for (const VpnServerEntity& server : shown)
        rows.append({Kind::Tile, {}, server});
    const QString selectedId = state.selectedServer() ? state.selectedServer()->id() : QString();

    if (!sameShape(_rows, rows)) {
        beginResetModel();
        _rows = std::move(rows);
        _selectedId = selectedId;
        endResetModel();
    } else {
        // Headers and the gap carry no server, so only tiles can change.
        QList<int> changed;
        for (int i = 0; i < _rows.size(); ++i) {
            const QString& id = rows.at(i).server.id();
            // When the selection moves from one server to another, the tiles of both are reported,
            // including their copies under "Top locations".
            if (rows.at(i).kind == Kind::Tile
                && (!(_rows.at(i).server == rows.at(i).server) || (id == _selectedId) != (id == selectedId)))
                changed.append(i);
        }
        // Both are stored before dataChanged, because a view may call data() from within the
        // signal.
        _rows = std::move(rows);
        _selectedId = selectedId;
        for (int i : changed)
            Q_EMIT dataChanged(index(i), index(i));
    }
    // Also true without a query while the catalogue is absent or empty.
    const bool nothingFound = shown.isEmpty();
    if (nothingFound != _nothingFound) {
        _nothingFound = nothingFound;
        Q_EMIT nothingFoundChanged();
    }
}

int LocationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant LocationListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows.at(index.row());
    const VpnServerEntity& server = row.server;
    switch (role) {
    case KindRole: return int(row.kind);
    case TitleRole:
    case Qt::DisplayRole: return row.kind == Kind::Tile ? titleOf(server) : row.header;
    // Left empty when the location equals the title, so a tile does not show the same text twice.
    case SubtitleRole: return server.location() != titleOf(server) ? server.location() : QString();
    case ServerRole: return QVariant::fromValue(server);
    case ServerIdRole: return server.id();
    case FlagRole: return server.flagText();
    case FlagAssetRole: return row.kind == Kind::Tile ? server.flagAsset() : QString();
    case SelectedRole: return row.kind == Kind::Tile && !_selectedId.isEmpty() && server.id() == _selectedId;
    default: return {};
    }
}

QHash<int, QByteArray> LocationListModel::roleNames() const
{
    return {
        {KindRole, "kind"},         {TitleRole, "title"}, {SubtitleRole, "subtitle"},   {ServerRole, "server"},
        {ServerIdRole, "serverId"}, {FlagRole, "flag"},   {FlagAssetRole, "flagAsset"}, {SelectedRole, "selected"},
    };
}
