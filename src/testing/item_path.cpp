/*
 * Turns a slash-separated path into steps of a name plus optional filters, then walks the item
 * tree with them. Parsing stops at the first bad step and returns its reason with an empty step
 * list. Resolving starts from one root item and, step after step, replaces the current set with
 * the matches found below it, until the last step's matches remain.
 */
#include "testing/item_path.h"

#include <QQuickItem>

namespace {

bool parseStep(const QString& text, ItemPath::Step* step, QString* error)
{
    const qsizetype open = text.indexOf(QLatin1Char('['));
    step->name = open < 0 ? text : text.left(open);
    if (step->name.isEmpty() || step->name.contains(QLatin1Char(']'))) {
        *error = QStringLiteral("every step of a path needs a name or '*'");
        return false;
    }
    qsizetype at = open;
    // For "nav[visible=true]" the '[' is at 3 and its ']' at 16, so the body is 12 characters and
    // the scan ends at 17. Without a '[', `open` is -1 and the loop is skipped.
    while (at >= 0 && at < text.size()) {
        if (text.at(at) != QLatin1Char('[')) {
            *error = QStringLiteral("a filter is written [property=value]");
            return false;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'), at);
        if (close < 0 || step->filters.size() >= ItemPath::maxFilters) {
            *error =
                QStringLiteral("a filter is written [property=value], at most %1 a step").arg(ItemPath::maxFilters);
            return false;
        }
        const QString body = text.mid(at + 1, close - at - 1);
        const qsizetype equals = body.indexOf(QLatin1Char('='));
        // The first '=' splits, so "a=b=c" gives the value "b=c". An empty value passes, an empty
        // property name does not.
        if (equals <= 0 || body.indexOf(QLatin1Char('[')) >= 0) {
            *error = QStringLiteral("a filter is written [property=value]");
            return false;
        }
        step->filters.append({body.left(equals), body.mid(equals + 1)});
        at = close + 1;
    }
    return true;
}

QString textOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

bool matches(const QQuickItem* item, const ItemPath::Step& step)
{
    if (step.name != QLatin1String("*") && item->objectName() != step.name)
        return false;
    for (const ItemPath::Filter& filter : step.filters) {
        const QVariant value = item->property(filter.property.toUtf8().constData());
        // An item lacking the property fails the filter, even when the wanted text is empty.
        if (!value.isValid() || textOf(value) != filter.value)
            return false;
    }
    return true;
}

void collect(QQuickItem* parent, const ItemPath::Step& step, QList<QQuickItem*>* found)
{
    for (QQuickItem* child : parent->childItems()) {
        // Nested matches of the previous step share descendants, so an item can be reached twice.
        if (matches(child, step) && !found->contains(child))
            found->append(child);
        collect(child, step, found);
    }
}

} // namespace

ItemPath ItemPath::parse(const QString& text)
{
    ItemPath path;
    const QStringList parts = text.split(QLatin1Char('/'));
    if (text.isEmpty() || parts.size() > maxSteps) {
        path.error = QStringLiteral("a path has 1 to %1 steps").arg(maxSteps);
        return path;
    }
    for (const QString& part : parts) {
        Step step;
        if (!parseStep(part, &step, &path.error)) {
            path.steps.clear();
            return path;
        }
        path.steps.append(std::move(step));
    }
    return path;
}

QList<QQuickItem*> ItemPath::resolve(QQuickItem* root) const
{
    // A path that failed to parse gives the same empty list as one without matches; only `error`
    // tells them apart.
    if (!root || !error.isEmpty())
        return {};
    QList<QQuickItem*> current{root};
    for (const Step& step : steps) {
        QList<QQuickItem*> next;
        for (QQuickItem* item : current)
            collect(item, step, &next);
        if (next.isEmpty())
            return {};
        current = std::move(next);
    }
    return current;
}
