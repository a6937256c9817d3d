#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One page of the router's stack.
struct RoutedPage {
    QString key;      // stays the same while the page is shown
    QString name;     // route name, or "error"
    QString location; // with query
    QString error;    // for the error page
    bool inShell = false;
};

// The router's page stack as rows, bottom first, changed only by the router's own row
// operations so that a view can follow each navigation as it happened. A replacement
// inserts the new pages in front of the ones they replace and then removes those: a view
// sees the new page arrive while the old one is still there, and replaces it.
class PageStackModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The page stack belongs to the router")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, LocationRole, PathRole, ErrorRole, InShellRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_pages.size()); }
    const QList<RoutedPage>& pages() const { return _pages; }
    // Every role of `row`, by role name (empty outside the stack).
    Q_INVOKABLE QVariantMap get(int row) const;

    // Puts `page` on top.
    void push(const RoutedPage& page);
    // Keeps the bottom `count` pages and removes the rest.
    void popTo(int count);
    // Puts `page` in place of the pages from `row` up.
    void replaceFrom(int row, const RoutedPage& page);
    // Gives the page at `row` what `page` holds; the key stays.
    void update(int row, const RoutedPage& page);

signals:
    void countChanged();

private:
    QList<RoutedPage> _pages;
};
