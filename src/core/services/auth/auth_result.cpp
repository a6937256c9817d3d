/*
 * Turns the API's field errors into shapes QML can read, giving empty text where a field has no
 * message.
 */
#include "core/services/auth/auth_result.h"

QVariantMap AuthResult::fieldErrorMap() const
{
    QVariantMap map;
    // QVariantMap sorts its keys: fields listed as zip, city come out as city, zip.
    for (const FieldErrors::Field& field : fieldErrors.fields())
        map.insert(field.name, field.messages);
    return map;
}

QString AuthResult::firstFieldError(const QString& field) const
{
    const QStringList messages = fieldErrors.value(field);
    return messages.isEmpty() ? QString() : messages.first();
}

QStringList AuthResult::fieldNames() const
{
    QStringList names;
    for (const FieldErrors::Field& field : fieldErrors.fields())
        names.append(field.name);
    return names;
}

QString AuthResult::firstError() const
{
    const QStringList messages = fieldErrors.first();
    return messages.isEmpty() ? QString() : messages.first();
}
