/*
 * Keeps the router's pages as list rows and wraps each change in the model signals a view needs to
 * follow it. AppRouter chooses between push, replaceFrom, and update followed by popTo; rows
 * outside the list leave it untouched.
 */
#include "config/routes/page_stack_model.h"

#include "config/routes/route_resolution.h"

int PageStackModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children of its own.
    return parent.isValid() ? 0 : count();
}

QVariant PageStackModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RoutedPage& page = _pages.at(index.row());
    switch (role) {
    case KeyRole: return page.key;
    case NameRole: return page.name;
    case LocationRole: return page.location;
    case PathRole: return RouteResolver::pathOf(page.location);
    case ErrorRole: return page.error;
    case InShellRole: return page.inShell;
    default: return {};
    }
}

QHash<int, QByteArray> PageStackModel::roleNames() const
{
    return {{KeyRole, "key"},   {NameRole, "name"},   {LocationRole, "location"},
            {PathRole, "path"}, {ErrorRole, "error"}, {InShellRole, "inShell"}};
}

QVariantMap PageStackModel::get(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= count())
        return values;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        values.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return values;
}

void PageStackModel::push(const RoutedPage& page)
{
    beginInsertRows({}, count(), count());
    _pages.append(page);
    endInsertRows();
    Q_EMIT countChanged();
}

void PageStackModel::popTo(int kept)
{
    // Keeping as many rows as there are is a no-op, which navigate relies on after updating the
    // top page.
    if (kept < 0 || kept >= count())
        return;
    beginRemoveRows({}, kept, count() - 1);
    _pages.resize(kept);
    endRemoveRows();
    Q_EMIT countChanged();
}

void PageStackModel::replaceFrom(int row, const RoutedPage& page)
{
    if (row < 0 || row > count())
        return;
    // With [A, B], row 1 and new page C, the rows become [A, C, B], then popTo(2) leaves [A, C].
    // The count signal comes once, from popTo or from the branch below.
    beginInsertRows({}, row, row);
    _pages.insert(row, page);
    endInsertRows();
    if (row + 1 < count())
        popTo(row + 1);
    else
        Q_EMIT countChanged();
}

void PageStackModel::update(int row, const RoutedPage& page)
{
    if (row < 0 || row >= count())
        return;
    // The key in `page` is ignored. No roles are named in dataChanged, so views reread them all.
    _pages[row] = RoutedPage{_pages.at(row).key, page.name, page.location, page.error, page.inShell};
    Q_EMIT dataChanged(index(row), index(row));
}
