/*
 * Keeps a flat list of toasts, each with a closing time fixed on arrival, and removes them with
 * one single-shot timer. Both a new toast and the timer lead to `_expire`, which removes what is
 * due and sets the timer for the earliest toast left. Closing by hand leaves the timer as it is;
 * its next run works out the wait afresh.
 */
#include "core/helpers/toast_list_model.h"

#include "core/helpers/toast_notifications.h"
#include "tessaro/clock.h"

#include <algorithm>

ToastListModel::ToastListModel(ToastNotifications& source, const Clock& clock, Timings timings, QObject* parent)
    : QAbstractListModel(parent), _clock(clock), _timings(timings)
{
    _wake.setSingleShot(true);
    connect(&_wake, &QTimer::timeout, this, &ToastListModel::_expire);
    connect(&source, &ToastNotifications::toastRequested, this, &ToastListModel::add);
}

int ToastListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant ToastListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ToastRecord& toast = _shown.at(index.row()).toast;
    switch (role) {
    case IconRole: return toast.icon;
    case TitleRole: return toast.title;
    case TextRole: return toast.text;
    case IconColorRole: return toast.iconColorRole;
    default: return {};
    }
}

QHash<int, QByteArray> ToastListModel::roleNames() const
{
    return {{IconRole, "icon"}, {TitleRole, "title"}, {TextRole, "text"}, {IconColorRole, "iconRole"}};
}

void ToastListModel::add(const ToastRecord& toast)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    _shown.append({toast, _clock.now().addMSecs(toast.durationMs)});
    endInsertRows();
    // The insertion must have ended before this, as it may remove rows, the new one included when
    // its duration is 0.
    _expire();
}

void ToastListModel::close(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    _shown.removeAt(row);
    endRemoveRows();
}

void ToastListModel::_expire()
{
    const QDateTime now = _clock.now();
    // Going from last to first, a removal does not shift the rows still to be checked.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (_shown.at(row).closesAt <= now)
            close(row);
    }
    if (_shown.isEmpty()) {
        _wake.stop();
        return;
    }
    const auto next = std::min_element(_shown.begin(), _shown.end(),
                                       [](const Shown& a, const Shown& b) { return a.closesAt < b.closesAt; });
    // Above zero, since the due toasts are gone. With a recheck of 1000 ms, a toast of 3000 ms is
    // waited for in steps, so a clock that jumps is noticed at the next step.
    const qint64 remaining = now.msecsTo(next->closesAt);
    _wake.start(int(std::min<qint64>(remaining, _timings.recheck.count())));
}
