/*
 * Presents the account's devices as a flat list model and loads and removes them through the
 * services. load() replaces all rows at once, while remove() takes out the matching rows after the
 * service has succeeded. The two may overlap, so each checks again after its wait: a load compares
 * its run number and a removal searches the rows anew. Service exceptions are caught and logged in
 * the free coroutines, and the model sees only a missing list or false.
 */
#include "features/profile/presentation/models/device_list_model.h"

#include "config/routes/app_router.h"
#include "core/async/guarded.h"
#include "core/error/error_text.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/account_actions.h"
#include "core/services/auth/session_store.h"
#include "core/services/device/device_service.h"
#include "core/utils/date_format.h"
#include "core/utils/logging.h"

#include <QLocale>

#include <algorithm>

namespace {
// The list, or none when it could not be read (logged).
QCoro::Task<std::optional<QList<DeviceRecord>>> listOrNone(DeviceService& devices)
{
    // Catches everything, so a failure arrives as nullopt, which the caller can tell apart from an
    // account with an empty list.
    try {
        co_return co_await devices.list();
    } catch (...) {
        qCWarning(lcDevice).noquote() << "Devices: list failed," << errorText(std::current_exception());
    }
    co_return std::nullopt;
}

// Removes a device, this one through the account (which signs out); false when it failed
// (logged). Another device's removal is told by toast, also when the screen has gone.
QCoro::Task<bool> removeAndTell(AccountActions& account, DeviceService& devices, QString deviceId, bool current,
                                QString name)
{
    try {
        if (current)
            co_await account.removeThisDevice(deviceId);
        else
            co_await devices.remove(deviceId);
    } catch (...) {
        qCWarning(lcDevice).noquote() << "Devices: removal failed," << errorText(std::current_exception());
        co_return false;
    }
    // Nothing is announced for this device, whose removal ends in a sign-out instead.
    if (!current)
        ToastNotifications::showSuccessToast(QStringLiteral("%1 removed.").arg(name));
    co_return true;
}
} // namespace

DeviceListModel::DeviceListModel(Services services, QObject* parent)
    : QAbstractListModel(parent), _services(services), _page(services.router)
{
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so any valid parent has none; only the root reports the records.
    return parent.isValid() ? 0 : int(_records.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    // Rejects an index that is invalid, out of range or from another model, which makes the at()
    // below valid.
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
    case DetailsRole: return details(record);
    case LastActiveRole:
        // A device with no recorded time gives an empty string; otherwise the time is converted to
        // the local zone before formatting.
        return record.lastSeenAt
            ? QStringLiteral("Last active ") + DateFormat::dateTime(record.lastSeenAt->toLocalTime(), QLocale())
            : QString();
    case IconRole: return iconFor(record.platform);
    default: return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one here breaks the delegates that use it.
    return {
        {RecordRole, "record"},
        {DeviceIdRole, "deviceId"},
        {DisplayNameRole, "displayName"},
        {IsCurrentRole, "isCurrent"},
        {PlatformRole, "platform"},
        {OsVersionRole, "osVersion"},
        {AppVersionRole, "appVersion"},
        {LastSeenAtRole, "lastSeenAt"},
        {DetailsRole, "details"},
        {LastActiveRole, "lastActive"},
        {IconRole, "icon"},
    };
}

QString DeviceListModel::displayName(const DeviceRecord& record)
{
    // Falls back from model to platform to a fixed text; a value of only spaces counts as missing.
    if (const QString model = record.model.trimmed(); !model.isEmpty())
        return model;
    if (const QString platform = record.platform.trimmed(); !platform.isEmpty())
        return platform;
    return QStringLiteral("Unknown device");
}

bool DeviceListModel::isCurrent(const DeviceRecord& record) const
{
    // Either the record's own flag or a match with the session's device id is enough. A record
    // without an id is not matched by id, so it can be current only through the flag.
    return record.current || (!record.id.isEmpty() && _services.session.deviceId() == record.id);
}

QString DeviceListModel::details(const DeviceRecord& record)
{
    // Blank parts are left out together with their separator: platform "ios", OS "17.2" and a
    // blank app version give "IOS · OS 17.2".
    QStringList parts;
    if (const QString platform = record.platform.trimmed().toUpper(); !platform.isEmpty())
        parts << platform;
    if (const QString os = record.osVersion.trimmed(); !os.isEmpty())
        parts << QStringLiteral("OS ") + os;
    if (const QString app = record.appVersion.trimmed(); !app.isEmpty())
        parts << QStringLiteral("App ") + app;
    return parts.join(QStringLiteral(" · "));
}

QString DeviceListModel::iconFor(const QString& platform)
{
    // Matching ignores case and outer spaces, so " macos " gives "laptop"; a platform not listed
    // below gets the general "devices" icon.
    const QString kind = platform.trimmed().toUpper();
    if (kind == QLatin1String("IOS") || kind == QLatin1String("ANDROID"))
        return QStringLiteral("smartphone");
    if (kind == QLatin1String("ANDROID_TV") || kind == QLatin1String("APPLE_TV"))
        return QStringLiteral("tv");
    if (kind == QLatin1String("WINDOWS") || kind == QLatin1String("MACOS") || kind == QLatin1String("LINUX"))
        return QStringLiteral("laptop");
    if (kind == QLatin1String("EXTENSION"))
        return QStringLiteral("extension");
    return QStringLiteral("devices");
}

QCoro::QmlTask DeviceListModel::load()
{
    return _load();
}

QCoro::QmlTask DeviceListModel::remove(const QString& deviceId)
{
    return _remove(deviceId);
}

QCoro::Task<bool> DeviceListModel::_load()
{
    // Numbers this load so that only the latest one stores its answer. If a second load starts
    // during the first, _loadRun becomes 2; the first returns with 1, sees the difference and
    // leaves the rows, the error and `loading` to the second.
    const quint64 run = ++_loadRun;
    _error.clear();
    _loading = true;
    Q_EMIT changed();
    const std::optional<QList<DeviceRecord>> devices = co_await guarded(this, listOrNone(_services.devices));
    // A newer load may have started by the time the answer comes.
    if (run != _loadRun)
        co_return false;
    // A failed load empties the list too, so rows from an earlier load don't stay beside the
    // error.
    _replaceDevices(devices.value_or(QList<DeviceRecord>()));
    if (!devices)
        _error = QStringLiteral("Couldn't load your devices.");
    _loading = false;
    Q_EMIT changed();
    co_return devices.has_value();
}

QCoro::Task<bool> DeviceListModel::_remove(QString deviceId)
{
    // One removal runs at a time: _removingId is both the lock and the id being removed, and an
    // empty id would look like no removal at all.
    if (!_removingId.isEmpty() || deviceId.isEmpty())
        co_return false;
    const auto found = std::find_if(_records.cbegin(), _records.cend(),
                                    [&](const DeviceRecord& record) { return record.id == deviceId; });
    // Taken before the wait, because a load finishing meanwhile replaces _records and leaves
    // `found` dangling. An id not in the list counts as another device.
    const bool current = found != _records.cend() && isCurrent(*found);
    const QString name = found != _records.cend() ? displayName(*found) : QStringLiteral("Unknown device");
    _removingId = deviceId;
    Q_EMIT changed();
    const bool removed =
        co_await guarded(this, removeAndTell(_services.account, _services.devices, deviceId, current, name));
    // This device's removal cleared the session, which has usually moved the router already.
    if (removed && current && _page.isShown())
        _page.router().go(QStringLiteral("/login"));
    if (removed) {
        // Searches again by id, since row numbers may have changed during the wait. Going
        // backwards keeps the remaining indexes right: with matches at rows 1 and 2, removing 2
        // first leaves 1 in place.
        for (int row = int(_records.size()) - 1; row >= 0; --row) {
            if (_records.at(row).id == deviceId) {
                beginRemoveRows({}, row, row);
                _records.removeAt(row);
                endRemoveRows();
            }
        }
    }
    // Cleared on failure as well, otherwise no further removal could start; the rows then stay as
    // they are.
    _removingId.clear();
    Q_EMIT changed();
    co_return removed;
}

void DeviceListModel::_replaceDevices(QList<DeviceRecord> devices)
{
    // Views drop their indexes on a reset, so the records must be swapped only between these two
    // calls.
    beginResetModel();
    _records = std::move(devices);
    endResetModel();
}
