/*
 * Reads, writes and calls members of QObjects by name through Qt's meta-object system, with JSON
 * on the outside. The three entry points split the dotted chain, let one helper walk to the object
 * that holds the last step, and then look that step up as a declared property or method. Values
 * pass through QVariant in both directions, and a failure leaves its reason in `error`.
 */
#include "testing/member_access.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <array>

namespace {

// Walks every step but the last; the object that holds the last one, or null.
QObject* holderOf(QObject* object, const QStringList& steps, QString* error)
{
    // Stops one step short: "a.b.c" reads `a` and `b` and returns the object found in `b`, while a
    // chain of one step returns `object` itself.
    for (qsizetype i = 0; object && i + 1 < steps.size(); ++i) {
        const QVariant value = object->property(steps[i].toUtf8().constData());
        QObject* next = value.value<QObject*>();
        if (!next) {
            *error = QStringLiteral("'%1' is not an object property").arg(steps[i]);
            return nullptr;
        }
        object = next;
    }
    if (!object)
        *error = QStringLiteral("no object");
    return object;
}

// Sees only declared properties, unlike QObject::property() in the walk above, which also finds
// dynamic ones. An invalid QMetaProperty stands for a missing name.
QMetaProperty propertyOf(const QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    return index < 0 ? QMetaProperty() : meta->property(index);
}

} // namespace

QJsonValue MemberAccess::toJson(const QVariant& value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    // Tested before the switch, because pointers to QObject subclasses have type ids of their own
    // that would end in the text branch.
    if (QObject* object = value.value<QObject*>()) {
        return QJsonObject{{QStringLiteral("className"), QString::fromUtf8(object->metaObject()->className())},
                           {QStringLiteral("objectName"), object->objectName()}};
    }
    if (value.metaType().flags().testFlag(QMetaType::IsEnumeration))
        return value.toInt();
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QStringList:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    // Qt converts lists and maps as a whole, so objects inside them do not get the className form.
    case QMetaType::QJsonArray: return QJsonValue::fromVariant(value);
    default: return value.toString();
    }
}

QJsonValue MemberAccess::read(QObject* object, const QString& chain, QString* error)
{
    const QStringList steps = chain.split(QLatin1Char('.'));
    QObject* holder = holderOf(object, steps, error);
    if (!holder)
        return QJsonValue::Undefined;
    const QMetaProperty property = propertyOf(holder, steps.last());
    if (!property.isValid()) {
        *error = QStringLiteral("no property '%1'").arg(steps.last());
        return QJsonValue::Undefined;
    }
    // Null is a value that was read; Undefined is kept for failures.
    return toJson(property.read(holder));
}

bool MemberAccess::write(QObject* object, const QString& chain, const QJsonValue& value, QString* error)
{
    const QStringList steps = chain.split(QLatin1Char('.'));
    QObject* holder = holderOf(object, steps, error);
    if (!holder)
        return false;
    const QMetaProperty property = propertyOf(holder, steps.last());
    if (!property.isValid() || !property.isWritable()) {
        *error = QStringLiteral("no writable property '%1'").arg(steps.last());
        return false;
    }
    QVariant converted = value.toVariant();
    // Converted first, so that "abc" for an int is refused before the property is touched.
    if (!converted.convert(property.metaType()) || !property.write(holder, converted)) {
        *error = QStringLiteral("the value does not fit '%1'").arg(steps.last());
        return false;
    }
    return true;
}

bool MemberAccess::invoke(QObject* object, const QString& chain, const QJsonArray& arguments, QString* error)
{
    const QStringList steps = chain.split(QLatin1Char('.'));
    QObject* holder = holderOf(object, steps, error);
    if (!holder)
        return false;
    const QMetaObject* meta = holder->metaObject();
    QMetaMethod method;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        // The loop has no early exit: among overloads with equal argument counts the last one
        // wins, and a derived class's methods come after its base's.
        if (candidate.name() == steps.last().toUtf8() && candidate.parameterCount() == arguments.size()
            && candidate.methodType() != QMetaMethod::Signal && candidate.access() == QMetaMethod::Public)
            method = candidate;
    }
    if (!method.isValid()) {
        *error = QStringLiteral("no public method '%1' taking %2 arguments").arg(steps.last()).arg(arguments.size());
        return false;
    }
    // Owns the converted arguments. `passed` only points into them, so they must last until the
    // call returns.
    std::array<QVariant, 10> values;
    std::array<QGenericArgument, 10> passed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        values[i] = arguments[i].toVariant();
        if (!values[i].convert(method.parameterMetaType(int(i)))) {
            *error = QStringLiteral("argument %1 does not fit '%2'").arg(i + 1).arg(steps.last());
            return false;
        }
        passed[i] = QGenericArgument(method.parameterMetaType(int(i)).name(), values[i].constData());
    }
    // A direct call is over before invoke() returns. Entries of `passed` left default-constructed
    // count as no argument.
    if (!method.invoke(holder, Qt::DirectConnection, passed[0], passed[1], passed[2], passed[3], passed[4], passed[5],
                       passed[6], passed[7], passed[8], passed[9])) {
        *error = QStringLiteral("'%1' could not be called").arg(steps.last());
        return false;
    }
    return true;
}
