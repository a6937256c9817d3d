/*
 * Presents the servers of a ServersState as rows and turns each new state into the smallest
 * fitting model signal. follow() compares the ids of the old and the new list: a different
 * sequence resets the model, an equal one reports single rows. data() reads only the stored list
 * and selected id, so both have to be up to date before a view is told of a change.
 */
#include "features/servers/presentation/models/server_list_model.h"

#include "features/servers/presentation/models/load_tone.h"

#include <algorithm>

namespace {
bool sameIds(const QList<VpnServerEntity>& a, const QList<VpnServerEntity>& b)
{
    // The four-iterator form also compares lengths, so lists of different size are unequal and
    // neither is read past its end. Order counts: the same ids in another order are not the same.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const VpnServerEntity& x, const VpnServerEntity& y) { return x.id() == y.id(); });
}
} // namespace

int ServerListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(_servers.size());
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const
{
    // Rejects an invalid index, one of another model, a row outside the list and one with a
    // parent, so that at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VpnServerEntity& server = _servers.at(index.row());
    switch (role) {
    case ServerRole: return QVariant::fromValue(server);
    case ServerIdRole: return server.id();
    case NameRole:
    case Qt::DisplayRole: return server.name();
    case CountryCodeRole: return server.countryCode();
    case CountryNameRole: return server.countryName();
    case FlagRole: return server.flagText();
    case CityRole: return server.cityText();
    case LocationRole: return server.location();
    case FlagAssetRole: return server.flagAsset();
    case LoadPercentRole: return server.loadPercent();
    // An empty _selectedId stands for no selection and must not match any server, not even one
    // with an empty id.
    case SelectedRole: return !_selectedId.isEmpty() && server.id() == _selectedId;
    case LoadToneRole: return loadTone(server.loadPercent());
    default: return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const
{
    return {
        {ServerRole, "server"},
        {ServerIdRole, "serverId"},
        {NameRole, "name"},
        {CountryCodeRole, "countryCode"},
        {CountryNameRole, "countryName"},
        {FlagRole, "flag"},
        {CityRole, "city"},
        {LocationRole, "location"},
        {FlagAssetRole, "flagAsset"},
        {LoadPercentRole, "loadPercent"},
        {SelectedRole, "selected"},
        {LoadToneRole, "loadTone"},
    };
}

void ServerListModel::follow(const ServersState& state)
{
    // A state without a list is shown as an empty one.
    QList<VpnServerEntity> next = state.vpnServers().value_or(QList<VpnServerEntity>());
    const QString selectedId = state.selectedServer() ? state.selectedServer()->id() : QString();

    if (!sameIds(_servers, next)) {
        // Worked out before the move below, which replaces the old size and leaves `next` without
        // its contents.
        const bool countChanges = next.size() != _servers.size();
        beginResetModel();
        _servers = std::move(next);
        _selectedId = selectedId;
        endResetModel();
        // Sent after the reset has ended, so a reader of count gets the new number. The in-place
        // path needs no such signal, since equal ids mean equal length.
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
    // Same locations in the same order: the rows whose record or selection changed are
    // told after the model holds the new values, since views read them at once.
    QList<int> changedRows;
    for (int row = 0; row < _servers.size(); ++row) {
        const QString& id = next.at(row).id();
        // The second test finds rows whose selected role flips. When the selection moves from row
        // 2 to row 5, both rows are listed; a row that stays selected or unselected is not.
        if (!(_servers.at(row) == next.at(row)) || (id == _selectedId) != (id == selectedId))
            changedRows.append(row);
    }
    _servers = std::move(next);
    _selectedId = selectedId;
    // No roles are named, which tells views that any role of the row may have changed.
    for (int row : changedRows)
        Q_EMIT dataChanged(index(row), index(row));
}
