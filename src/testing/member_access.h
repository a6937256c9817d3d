#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

class QObject;

// Properties and methods of a live object reached by a dotted chain ("themeCubit.isDark"):
// every step but the last must be a property holding an object.
namespace MemberAccess {

// The value as JSON: plain values as themselves, objects as {className, objectName}, other
// types as their text. On failure `error` says why and the result is undefined.
QJsonValue read(QObject* object, const QString& chain, QString* error);
// Writes a property that exists and is writable, converting the JSON value to its type.
bool write(QObject* object, const QString& chain, const QJsonValue& value, QString* error);
// Calls a public invokable or slot taking as many arguments as given, each converted to its
// parameter's type; a result is dropped.
bool invoke(QObject* object, const QString& chain, const QJsonArray& arguments, QString* error);

QJsonValue toJson(const QVariant& value);

} // namespace MemberAccess
