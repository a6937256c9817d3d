#include "features/profile/presentation/models/device_list_model.h"

#include "core/error/error_text.h"
#include "core/services/auth/session_store.h"
#include "core/services/device/device_service.h"
#include "core/utils/logging.h"

#include <QPointer>

DeviceListModel::DeviceListModel(DeviceService& devices, const SessionStore& session, QObject* parent)
    : QAbstractListModel(parent), _devices(devices), _session(session)
{
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_records.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeviceRecord& record = _records.at(index.row());
    switch (role) {
    case RecordRole: return QVariant::fromValue(record);
    case DeviceIdRole: return record.id;
    case DisplayNameRole:
    case Qt::DisplayRole: return displayName(record);
    case IsCurrentRole: return isCurrent(record);
    case PlatformRole: return record.platform;
    case OsVersionRole: return record.osVersion;
    case AppVersionRole: return record.appVersion;
    case LastSeenAtRole: return record.lastSeenAtValue();
    default: return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {
        {RecordRole, "record"},         {DeviceIdRole, "deviceId"},     {DisplayNameRole, "displayName"},
        {IsCurrentRole, "isCurrent"},   {PlatformRole, "platform"},     {OsVersionRole, "osVersion"},
        {AppVersionRole, "appVersion"}, {LastSeenAtRole, "lastSeenAt"},
    };
}

QString DeviceListModel::displayName(const DeviceRecord& record)
{
    if (const QString model = record.model.trimmed(); !model.isEmpty())
        return model;
    if (const QString platform = record.platform.trimmed(); !platform.isEmpty())
        return platform;
    return QStringLiteral("Unknown device");
}

bool DeviceListModel::isCurrent(const DeviceRecord& record) const
{
    return record.current || (!record.id.isEmpty() && _session.deviceId() == record.id);
}

QCoro::QmlTask DeviceListModel::load() { return _load(); }

QCoro::QmlTask DeviceListModel::remove(const QString& deviceId) { return _remove(deviceId); }

QCoro::Task<bool> DeviceListModel::_load()
{
    const quint64 run = ++_loadRun;
    _error.clear();
    _loading = true;
    Q_EMIT changed();
    QPointer<DeviceListModel> self(this);
    std::optional<QList<DeviceRecord>> devices;
    try {
        devices = co_await _devices.list();
    } catch (...) {
        qCWarning(lcDevice).noquote() << "Devices: list failed," << errorText(std::current_exception());
    }
    // The screen may be gone, or a newer load may have started, by the time the answer comes.
    if (!self || run != _loadRun)
        co_return false;
    _replaceDevices(devices.value_or(QList<DeviceRecord>()));
    if (!devices)
        _error = QStringLiteral("Couldn't load your devices.");
    _loading = false;
    Q_EMIT changed();
    co_return devices.has_value();
}

QCoro::Task<bool> DeviceListModel::_remove(QString deviceId)
{
    if (!_removingId.isEmpty() || deviceId.isEmpty())
        co_return false;
    _removingId = deviceId;
    Q_EMIT changed();
    QPointer<DeviceListModel> self(this);
    bool removed = false;
    try {
        co_await _devices.remove(deviceId);
        removed = true;
    } catch (...) {
        qCWarning(lcDevice).noquote() << "Devices: removal failed," << errorText(std::current_exception());
    }
    if (!self)
        co_return removed;
    if (removed) {
        for (int row = int(_records.size()) - 1; row >= 0; --row) {
            if (_records.at(row).id == deviceId) {
                beginRemoveRows({}, row, row);
                _records.removeAt(row);
                endRemoveRows();
            }
        }
    }
    _removingId.clear();
    Q_EMIT changed();
    co_return removed;
}

void DeviceListModel::_replaceDevices(QList<DeviceRecord> devices)
{
    beginResetModel();
    _records = std::move(devices);
    endResetModel();
}
