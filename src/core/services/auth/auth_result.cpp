#include "core/services/auth/auth_result.h"

QVariantMap AuthResult::fieldErrorMap() const
{
    QVariantMap map;
    for (auto it = fieldErrors.cbegin(); it != fieldErrors.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QString AuthResult::firstFieldError(const QString& field) const
{
    const QStringList messages = fieldErrors.value(field);
    return messages.isEmpty() ? QString() : messages.first();
}
