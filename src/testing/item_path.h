#pragma once

#include <QList>
#include <QString>

class QQuickItem;

// Items named by a path of objectNames, each step looked for among the descendants of the
// previous step's matches: "page:shell/sideNav/navTheme". A step may be "*" (any item) and
// may carry property filters compared as text: "*[objectName=navTheme][visible=true]".
// Names hold no '/', '[' or ']'.
struct ItemPath {
    struct Filter {
        QString property;
        QString value;
    };
    struct Step {
        QString name; // "*" matches any item
        QList<Filter> filters;
    };

    static constexpr int maxSteps = 32;
    static constexpr int maxFilters = 8;

    QList<Step> steps;
    QString error; // why the text is not a path; empty when it is

    static ItemPath parse(const QString& text);

    // The matches below `root` (not `root` itself), in tree order, each once.
    QList<QQuickItem*> resolve(QQuickItem* root) const;
};
